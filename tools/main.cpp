// zentrova-assetgen: writes every picture, icon and song of the program into
// the assets folder. Run by hand; its output is committed.
//
//   zentrova-assetgen ASSETS_DIR
//   zentrova-assetgen --contact-sheet OUT.png ASSETS_DIR
#include "assetgen.h"
#include "bitmapfile.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

namespace {

int writeAll(const QString &dir)
{
    QTextStream err(stderr);
    QDir().mkpath(dir + "/pictures");
    QDir().mkpath(dir + "/icons");
    QDir().mkpath(dir + "/songs");
    bool ok = true;
    for (const assetgen::PictureEntry &pic : assetgen::pictures()) {
        const QString path = dir + "/pictures/" + pic.name + ".bmp";
        const QImage img = pic.draw();
        ok &= pic.bits == 8 ? assetgen::writeBmp8(img, path) : assetgen::writeBmp24(img, path);
    }
    ok &= assetgen::writeIco16Colours(assetgen::setupIcon(), dir + "/icons/setup.ico");
    ok &= assetgen::writeIco16Colours(assetgen::infoIcon(), dir + "/icons/info.ico");
    for (const assetgen::SongEntry &song : assetgen::songs()) {
        QFile f(dir + "/songs/" + song.file);
        const QByteArray data = song.compose();
        ok &= f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
    }
    if (!ok)
        err << "zentrova-assetgen: could not write every file into " << dir << "\n";
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    // Never opens a window; the GUI application is only there for the contact sheet's fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == "--contact-sheet")
        return assetgen::contactSheet(args[2]).save(args[1]) ? 0 : 1;
    if (args.size() == 1)
        return writeAll(args[0]);
    QTextStream(stderr) << "usage: zentrova-assetgen [--contact-sheet OUT.png] ASSETS_DIR\n";
    return 2;
}
