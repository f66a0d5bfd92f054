// The configuration rewrite over any text. The first byte picks the location tag, the rest is the
// configuration. Properties: the streaming forms agree with the full-parse forms whenever they answer;
// a valid document comes out valid; rewriting a result again changes nothing.
#include "base/json_text.h"
#include "fuzz_checks.h"
#include "services/tunnel/singbox_migrate.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace veltvpn;
using fuzz::require;

namespace {

const std::string tags[] = {"de", "nl-ams", "Россия 🇷🇺", "1", "", " ", "proxy", "auto"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string& tag = tags[data[0] % std::size(tags)];
    const std::string config(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool valid = tryParseJsonText(config).has_value();

    const std::string migrated = migrateSingboxConfigParsed(config);
    if (const auto fast = migrateSingboxConfigStreaming(config)) require(*fast == migrated, "streaming migrate = parsed", config);
    require(migrateSingboxConfig(config) == migrated, "migrate = parsed migrate", config);
    require(!valid || tryParseJsonText(migrated).has_value(), "migrate keeps a valid document valid", config);
    require(migrateSingboxConfig(migrated) == migrated, "migrate is idempotent", config);

    const std::string selected = applySelectedLocationParsed(config, tag);
    if (const auto fast = applySelectedLocationStreaming(config, tag)) require(*fast == selected, "streaming select = parsed", config);
    require(applySelectedLocation(config, tag) == selected, "select = parsed select", config);
    require(!valid || tryParseJsonText(selected).has_value(), "select keeps a valid document valid", config);
    require(applySelectedLocation(selected, tag) == selected, "select is idempotent", config);
    return 0;
}
