#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace veltvpn::fuzz {

// A property that must hold for every input: a failure stops the run, which the fuzzer keeps as a finding.
inline void require(bool holds, const char* property, const std::string& detail = {}) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n%s\n", property, detail.substr(0, 2000).c_str());
    std::abort();
}

}  // namespace veltvpn::fuzz
