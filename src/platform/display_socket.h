#pragma once

#include <string_view>

namespace tarn {

// Whether a display server takes a connection, asked without any display library: a connect
// to its socket, closed at once. Nothing is said to the server, so a display that takes the
// connection and then refuses the login still counts as there.

// The X display named as DISPLAY names it: ":0", ":0.0", "unix:0" (the local socket
// /tmp/.X11-unix/X0, in the abstract namespace first, as X clients try it), "host:10" or
// "tcp/host:10" (TCP port 6010), or a socket's path before the colon ("/path/to/socket:0").
// A TCP connect waits at most `timeoutMs`.
[[nodiscard]] bool xDisplayAnswers(std::string_view display, int timeoutMs = 2000);

// The Wayland display named as WAYLAND_DISPLAY names it: a socket's path, or a name in
// `runtimeFolder` (XDG_RUNTIME_DIR). False when it is a name and there is no runtime folder.
[[nodiscard]] bool waylandDisplayAnswers(std::string_view display, std::string_view runtimeFolder);

} // namespace tarn
