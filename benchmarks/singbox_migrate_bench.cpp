/*
 * Times the two configuration rewrites, migrateSingboxConfig and applySelectedLocation, on
 * generated text. It compares them with their full-parse forms on the same input and with a plain
 * copy of the text as a floor. makeConfig builds a profile of about a megabyte from repeated
 * nodes, and makeWideConfig builds one object of 80,000 small members, nested or at the top. Each
 * benchmark builds its text once, outside the timed loop, and keeps each result alive with
 * DoNotOptimize. report then records the throughput and the text size.
 */
#include "services/tunnel/singbox_migrate.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A profile-shaped configuration of about `bytes`: a TUN inbound with legacy members, DNS servers,
// a selector and a urltest group over many vless nodes, route rules.
std::string makeConfig(std::size_t bytes) {
    std::string nodes;
    std::string tags;
    std::string rules;
    int count = 0;
    // The loop counts only the three growing parts, and it adds a whole node at a time, so it
    // overshoots bytes by up to one node. The finished text is larger again: it adds a fixed
    // frame, and the tags list appears twice.
    while (nodes.size() + tags.size() + rules.size() < bytes) {
        // Every tag mixes Cyrillic letters with a flag emoji, so the rewrites match on multi-byte
        // UTF-8. selectedTag below has the same form for count 7, so it exists once the loop has
        // made eight nodes.
        const std::string tag = "Узел-" + std::to_string(count) + " 🇩🇪";
        // A comma goes before every entry but the first, so no array ends in a trailing comma and
        // the text stays valid JSON.
        if (count > 0) {
            nodes += ',';
            tags += ',';
            rules += ',';
        }
        nodes += R"({"type":"vless","tag":")" + tag + R"(","server":"node)" + std::to_string(count) +
                 R"(.example.net","server_port":443,"uuid":"b831381d-6324-4d53-ad4f-8cda48b30811","flow":"xtls-rprx-vision","tls":{"enabled":true,"server_name":"www.example.com","utls":{"enabled":true,"fingerprint":"chrome"},"reality":{"enabled":true,"public_key":"jNXHt1yRo0vDuchQlIP6Z0ZvjT3KtzVI-T4E7RoLJS0","short_id":"0123456789abcdef"}},"packet_encoding":"xudp"})";
        tags += '"' + tag + '"';
        rules += R"({"domain_suffix":["site)" + std::to_string(count) + R"(.example"],"outbound":"direct"})";
        ++count;
    }
    // The tags list goes into the selector after "auto" and again as the whole urltest list. The
    // nodes sit between those two groups and the final direct outbound.
    return R"({"log":{"level":"info","timestamp":true},)"
           R"("dns":{"servers":[{"tag":"remote","address":"tls://8.8.8.8","address_strategy":"prefer_ipv4"},{"tag":"local","address":"local"}],"fakeip":{"enabled":true,"inet4_range":"198.18.0.0/15","inet6_range":"fc00::/18"}},)"
           R"("inbounds":[{"type":"tun","tag":"tun-in","interface_name":"tun0","inet4_address":"172.19.0.1/30","inet6_address":"fdfe:dcba:9876::1/126","auto_route":true,"strict_route":true,"sniff":true}],)"
           R"("outbounds":[{"type":"selector","tag":"proxy","outbounds":["auto",)" + tags + R"(]},)"
           R"({"type":"urltest","tag":"auto","outbounds":[)" + tags + R"(]},)" + nodes +
           R"(,{"type":"direct","tag":"direct"}],)"
           R"("route":{"rules":[)" + rules + R"(],"final":"proxy","auto_detect_interface":true,"override_android_vpn":true},)"
           R"("experimental":{"cache_file":{"enabled":true},"clash_api":{"external_controller":"0.0.0.0:9090","secret":"x"}}})";
}

// One object of `members` short members ("m0":0, ...), inside a configuration's "extra" member or as the
// configuration itself (870 KB at 80,000 members).
std::string makeWideConfig(int members, bool topLevel) {
    std::string object = "{";
    for (int i = 0; i < members; ++i) {
        if (i > 0) object += ',';
        object += "\"m" + std::to_string(i) + "\":0";
    }
    // The member list is still open here. Of the closing "}}", the first brace closes log and the
    // second closes the object, which is the whole configuration.
    if (topLevel) return object + ",\"log\":{\"level\":\"info\"}}";
    // In this form the first closing brace ends the object under "extra", and the second ends the
    // outer configuration.
    return R"({"log":{"level":"info"},"extra":)" + object + "}}";
}

const char* const selectedTag = "Узел-7 🇩🇪";

void report(benchmark::State& state, const std::string& config) {
    // This runs after the timed loop, when iterations() holds the final count. Bytes are reported
    // per iteration of input, so the rate is input read per second, whatever the output size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(config.size()));
    state.counters["config_bytes"] = static_cast<double>(config.size());
}

// What the application runs: the streaming form, the full parse only where it must decide.
void BM_MigrateSingboxConfig(benchmark::State& state) {
    const std::string config = makeConfig(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string out = veltvpn::migrateSingboxConfig(config);
        // Without this, the unused result could let the compiler drop the call from the timed
        // loop.
        benchmark::DoNotOptimize(out);
    }
    report(state, config);
}
BENCHMARK(BM_MigrateSingboxConfig)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_ApplySelectedLocation(benchmark::State& state) {
    const std::string config = makeConfig(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string out = veltvpn::applySelectedLocation(config, selectedTag);
        benchmark::DoNotOptimize(out);
    }
    report(state, config);
}
BENCHMARK(BM_ApplySelectedLocation)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The full-parse forms on the same text, for the ratio that holds from machine to machine.
void BM_MigrateSingboxConfigParsed(benchmark::State& state) {
    const std::string config = makeConfig(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string out = veltvpn::migrateSingboxConfigParsed(config);
        benchmark::DoNotOptimize(out);
    }
    report(state, config);
}
BENCHMARK(BM_MigrateSingboxConfigParsed)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_ApplySelectedLocationParsed(benchmark::State& state) {
    const std::string config = makeConfig(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string out = veltvpn::applySelectedLocationParsed(config, selectedTag);
        benchmark::DoNotOptimize(out);
    }
    report(state, config);
}
BENCHMARK(BM_ApplySelectedLocationParsed)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The floor: a plain copy of the text.
void BM_CopyText(benchmark::State& state) {
    const std::string config = makeConfig(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string out = config;
        benchmark::DoNotOptimize(out);
        // A bare copy has no other observable use, so ClobberMemory forces its writes to count
        // before the next iteration.
        benchmark::ClobberMemory();
    }
    report(state, config);
}
BENCHMARK(BM_CopyText)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// 80,000 members in one object, nested (argument 0) or at the top (argument 1).
void BM_MigrateManyMembers(benchmark::State& state) {
    // Argument 1 selects the top-level form, and any other value selects the form nested under
    // "extra".
    const std::string config = makeWideConfig(80000, state.range(0) == 1);
    for (auto _ : state) {
        std::string out = veltvpn::migrateSingboxConfig(config);
        benchmark::DoNotOptimize(out);
    }
    report(state, config);
}
BENCHMARK(BM_MigrateManyMembers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ApplyManyMembers(benchmark::State& state) {
    const std::string config = makeWideConfig(80000, state.range(0) == 1);
    for (auto _ : state) {
        std::string out = veltvpn::applySelectedLocation(config, selectedTag);
        benchmark::DoNotOptimize(out);
    }
    report(state, config);
}
BENCHMARK(BM_ApplyManyMembers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The full parse of the same object, which a repeated key or any deferred form falls back to.
void BM_MigrateManyMembersParsed(benchmark::State& state) {
    const std::string config = makeWideConfig(80000, state.range(0) == 1);
    for (auto _ : state) {
        std::string out = veltvpn::migrateSingboxConfigParsed(config);
        benchmark::DoNotOptimize(out);
    }
    report(state, config);
}
BENCHMARK(BM_MigrateManyMembersParsed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
