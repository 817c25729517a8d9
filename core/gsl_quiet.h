#pragma once
// GSL reports errors through a handler that aborts the process by default. The library checks the
// status of what it calls, so the handler is switched off, once, before the first GSL call.
void QuietGsl();
