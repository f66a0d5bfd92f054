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
    while (nodes.size() + tags.size() + rules.size() < bytes) {
        const std::string tag = "Узел-" + std::to_string(count) + " 🇩🇪";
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
    return R"({"log":{"level":"info","timestamp":true},)"
           R"("dns":{"servers":[{"tag":"remote","address":"tls://8.8.8.8","address_strategy":"prefer_ipv4"},{"tag":"local","address":"local"}],"fakeip":{"enabled":true,"inet4_range":"198.18.0.0/15","inet6_range":"fc00::/18"}},)"
           R"("inbounds":[{"type":"tun","tag":"tun-in","interface_name":"tun0","inet4_address":"172.19.0.1/30","inet6_address":"fdfe:dcba:9876::1/126","auto_route":true,"strict_route":true,"sniff":true}],)"
           R"("outbounds":[{"type":"selector","tag":"proxy","outbounds":["auto",)" + tags + R"(]},)"
           R"({"type":"urltest","tag":"auto","outbounds":[)" + tags + R"(]},)" + nodes +
           R"(,{"type":"direct","tag":"direct"}],)"
           R"("route":{"rules":[)" + rules + R"(],"final":"proxy","auto_detect_interface":true,"override_android_vpn":true},)"
           R"("experimental":{"cache_file":{"enabled":true},"clash_api":{"external_controller":"0.0.0.0:9090","secret":"x"}}})";
}

void BM_MigrateSingboxConfig(benchmark::State& state) {
    const std::string config = makeConfig(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string out = veltvpn::migrateSingboxConfig(config);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(config.size()));
    state.counters["config_bytes"] = static_cast<double>(config.size());
}
BENCHMARK(BM_MigrateSingboxConfig)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_ApplySelectedLocation(benchmark::State& state) {
    const std::string config = makeConfig(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::string out = veltvpn::applySelectedLocation(config, "Узел-7 🇩🇪");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ApplySelectedLocation)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
