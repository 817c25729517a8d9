#pragma once
// The beeps on the desktop's bell.

namespace platform {

void InstallQtBeep();

} // namespace platform
