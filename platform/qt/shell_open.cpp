#include "platform/qt/shell_open.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace platform {

QString ShellOpenSocketName() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath();
    // One program per user and display: a program on another screen keeps its own files.
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    QString tag;
    for (const QChar c : display)
        tag += c.isLetterOrNumber() || c == u'.' || c == u'-' ? c : QChar(u'_');
    QString name = QStringLiteral("kelmu-shell-open-%1").arg(::getuid());
    if (!tag.isEmpty())
        name += u'-' + tag;
    return QDir(folder).filePath(name);
}

bool SendToRunningProgram(const std::vector<std::string>& paths, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(ShellOpenSocketName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray lines;
    for (const std::string& p : paths) {
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::absolute(p, ec);
        const std::string name = ec ? p : full.lexically_normal().string();
        // A name with a line break cannot travel as a line.
        if (name.find('\n') != std::string::npos)
            continue;
        lines += QByteArray::fromStdString(name) + '\n';
    }
    socket.write(lines);
    const bool written = socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return written;
}

ShellOpenServer::ShellOpenServer(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &ShellOpenServer::OnNewConnection);
}

ShellOpenServer::~ShellOpenServer() = default;

bool ShellOpenServer::Listen() {
    const QString name = ShellOpenSocketName();
    // A program that answers keeps its socket (listening would take the name over).
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(200))
            return false;
    }
    // What is left is a socket of a program that ended without removing it.
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

bool ShellOpenServer::IsListening() const {
    return server_->isListening();
}

void ShellOpenServer::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // The sender writes its lines and goes; it may be gone before its connection is taken up.
        auto finish = [this, socket] {
            if (socket->property("done").toBool())
                return;
            socket->setProperty("done", true);
            std::vector<std::string> paths;
            for (const QByteArray& line : socket->readAll().split('\n'))
                if (!line.isEmpty())
                    paths.push_back(line.toStdString());
            socket->deleteLater();
            if (!paths.empty() && handler_)
                handler_(paths);
        };
        connect(socket, &QLocalSocket::disconnected, this, finish);
        if (socket->state() != QLocalSocket::ConnectedState)
            finish();
    }
}

} // namespace platform
