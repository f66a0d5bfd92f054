#pragma once

namespace veltvpn {

enum class ThemeMode { system, light, dark };

}  // namespace veltvpn
