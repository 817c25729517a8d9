#pragma once
// Opening files from the desktop: the program listens on a local socket of the user's own, and a
// second start with "--shell-open FILE..." hands its files to the running program instead of
// starting again. The paths travel as absolute UTF-8 lines.

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QLocalServer;

namespace platform {

// The socket of this user's running program on this display: in XDG_RUNTIME_DIR when set, else in
// the temporary folder, named by the user's id and the display (WAYLAND_DISPLAY, else DISPLAY).
QString ShellOpenSocketName();

// Hands the paths (made absolute) to a running program; false when none answers within the time.
bool SendToRunningProgram(const std::vector<std::string>& paths, int timeoutMs = 1000);

class ShellOpenServer : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(const std::vector<std::string>& paths)>;
    explicit ShellOpenServer(Handler handler, QObject* parent = nullptr);
    ~ShellOpenServer() override;

    // Starts listening, taking over a socket that no running program holds any more; false when
    // the socket cannot be made.
    bool Listen();
    bool IsListening() const;

private:
    void OnNewConnection();

    Handler handler_;
    QLocalServer* server_ = nullptr;
};

} // namespace platform
