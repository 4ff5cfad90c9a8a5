// Saves what the X display shows, cut to the part that is not background, as a PNG:
// screen_grab OUTPUT.png [DELAY_MS]. Waits until something other than background shows (for at
// most ten seconds), then DELAY_MS more. Used by scripts/screenshot.sh under Xvfb.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: screen_grab OUTPUT.png [DELAY_MS]\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return 1;
    const QRgb background = screen->grabWindow(0).toImage().pixel(0, 0);
    for (int tries = 0; tries < 200; ++tries) {
        const QImage probe = screen->grabWindow(0).toImage();
        if (probe.pixel(probe.width() / 4, probe.height() / 4) != background
            || probe.pixel(probe.width() / 8, probe.height() / 8) != background)
            break;
        QThread::msleep(50);
    }
    if (argc > 2)
        QThread::msleep(static_cast<unsigned long>(std::atol(argv[2])));
    const QImage image = screen->grabWindow(0).toImage();
    QRect used;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                used |= QRect(x, y, 1, 1);
        }
    }
    const QImage cut = used.isValid() ? image.copy(used) : image;
    return cut.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
