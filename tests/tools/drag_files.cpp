// kelmu_drag_files X Y FILE...
// A window of 80 by 80 pixels at X, Y (titled "drag files") that starts dragging the files as local
// file URLs when the left button is pressed on it, as a file manager would; the pointer then carries
// them to the window they are dropped on. Prints the action the target took; ends 30 s later (the
// target reads the names from it after the drop) or when it is ended.

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(urls_);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("drop action %d\n", static_cast<int>(action));
        std::fflush(stdout);
        // The target fetches the names from this program after the drop: stay a while.
        QTimer::singleShot(30000, qApp, &QApplication::quit);
    }

private:
    QList<QUrl> urls_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: kelmu_drag_files X Y FILE...\n");
        return 2;
    }
    QList<QUrl> urls;
    for (int i = 3; i < argc; ++i)
        urls << QUrl::fromLocalFile(QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath());
    DragSource source(urls);
    source.setWindowTitle(QStringLiteral("drag files"));
    source.setGeometry(std::atoi(argv[1]), std::atoi(argv[2]), 80, 80);
    source.show();
    return app.exec();
}
