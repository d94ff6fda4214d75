// The viewer's session: loading and reloading a file, the last good state and the place of an
// error, the clock, the looks, and exports checked against what dotlume-render writes.

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <gif_lib.h>

#include "Dotlume/Description.h"
#include "Tools/Run.h"
#include "Dotlume/ShownText.h"
#include "Viewer/ViewerSession.h"

using namespace dotlume;
using namespace dotlume::view;

namespace {

// Two displays at their places, the first scrolling one dot per tick.
const char* const kTwoDisplays = R"({ "components": [
    { "name": "Upper", "class": "TDotlume", "properties": {
        "Left": 10, "Top": 4, "Width": 150, "Height": 34, "Color": "clBlack", "PixelOff": "clGreen",
        "PixelOn": "clLime", "Font": { "Name": "Arial", "Height": -11 }, "Lines": ["Hello"],
        "VEDIridozav": "Scroll", "AnimationDelay": 100, "AnimationRepeating": true } },
    { "name": "Lower", "class": "TDotlume", "properties": {
        "Left": 0, "Top": 50, "Width": 90, "Height": 24, "Lines": ["dots"] } },
    { "name": "Scroll", "class": "TVEDIridozav", "properties": {
        "Code": ["[HorzScroll(-1); ]", "[HorzScroll(-1); AnimationDelay(60); ]"] } } ] }
)";

QImage SurfaceImage(const TDotlume& d)
{
    const TBitmap& s = d.Surface();
    QImage image(s.ScanLine(0), s.Width(), s.Height(), s.Pitch(), QImage::Format_RGB32);
    image = image.copy();
    for (int y = 0; y < image.height(); ++y)
        for (QRgb* p = reinterpret_cast<QRgb*>(image.scanLine(y)), *end = p + image.width(); p != end; ++p)
            *p |= 0xFF000000u;
    return image;
}

// The pixels alone, without what a file adds (a colour space): images compare by them.
QImage PixelsOf(const QImage& image)
{
    QImage plain(image.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            plain.setPixel(x, y, image.pixel(x, y));
    return plain;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(text), text.size());
}

// The text with one piece replaced, which must be there.
QByteArray With(QByteArray text, const QByteArray& from, const QByteArray& to)
{
    if (!text.contains(from))
        qFatal("the fixture holds no %s", from.constData());
    return text.replace(from, to);
}

// Every frame of a GIF as a viewer shows it (each image over what the one before left), and
// each frame's delay in hundredths.
struct GifFrames {
    QList<QImage> Frames;
    QList<int> Delays;
};

GifFrames Decode(const QString& path)
{
    GifFrames out;
    int error = 0;
    GifFileType* f = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
    if (!f || DGifSlurp(f) == GIF_ERROR) {
        if (f)
            DGifCloseFile(f, &error);
        return out;
    }
    QImage canvas(f->SWidth, f->SHeight, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    for (int i = 0; i < f->ImageCount; ++i) {
        const SavedImage& s = f->SavedImages[i];
        const GifImageDesc& d = s.ImageDesc;
        GraphicsControlBlock gcb{};
        DGifSavedExtensionToGCB(f, i, &gcb);
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : f->SColorMap;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = s.RasterBits[y * d.Width + x];
                if (index == gcb.TransparentColor || !canvas.rect().contains(d.Left + x, d.Top + y))
                    continue;
                const GifColorType c = map->Colors[index];
                canvas.setPixel(d.Left + x, d.Top + y, qRgb(c.Red, c.Green, c.Blue));
            }
        out.Frames.push_back(canvas);
        out.Delays.push_back(gcb.DelayTime);
    }
    DGifCloseFile(f, &error);
    return out;
}

// What dotlume-render writes, run in this process as its command line would.
int Render(const QStringList& args)
{
    std::vector<std::string> a;
    for (const QString& s : args)
        a.push_back(s.toStdString());
    return render::RunTool(a);
}

} // namespace

class ViewerTests : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // A session showing text from a file of the temporary directory.
    std::unique_ptr<ViewerSession> Opened(const QString& name, const QByteArray& text)
    {
        WriteAll(Path(name), text);
        auto session = std::make_unique<ViewerSession>();
        if (!session->Open(Path(name)))
            qWarning("%s", qPrintable(session->Error()->Message));
        return session;
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void showsEveryDisplayAtItsPlace()
    {
        const auto s = Opened("places.json", kTwoDisplays);
        QVERIFY(s->HasState());
        const auto displays = s->Displays();
        QCOMPARE(displays.size(), 2u);
        const QImage scene = s->Scene();
        for (const TDotlume* d : displays) {
            const QImage own = SurfaceImage(*d);
            QVERIFY(!own.isNull());
            QCOMPARE(scene.copy(d->Left(), d->Top(), own.width(), own.height()), own);
        }
        // Beside the displays, the background.
        QCOMPARE(scene.pixel(2, 2), scene.pixel(scene.width() - 1, 2));
        QVERIFY(scene.pixel(2, 2) != scene.pixel(10, 4));
    }

    void reloadsWhenTheFileChanges()
    {
        const QString path = Path("edited.json");
        const auto s = Opened("edited.json", kTwoDisplays);
        QCOMPARE(s->Generation(), 1);
        const QImage before = s->Scene();

        // Written in place, as most editors save.
        WriteAll(path, With(kTwoDisplays, "\"Lines\": [\"dots\"]", "\"Lines\": [\"DOTS\"]"));
        QTRY_COMPARE(s->Generation(), 2);
        QVERIFY(s->Scene() != before);

        // Saved by rename, twice: the path is a new file each time and still watched.
        for (const QByteArray word : {"more", "again"}) {
            const int generation = s->Generation();
            const QString temporary = Path("edited.json.tmp");
            WriteAll(temporary, With(kTwoDisplays, "\"Lines\": [\"dots\"]", "\"Lines\": [\"" + word + "\"]"));
            QVERIFY(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0);
            QTRY_COMPARE(s->Generation(), generation + 1);
            QCOMPARE(QString::fromStdString(s->Displays()[1]->Lines().Strings(0)), QString::fromLatin1(word));
        }

        // Removed, then written again after a moment.
        const int generation = s->Generation();
        QVERIFY(QFile::remove(path));
        QTest::qWait(100);
        WriteAll(path, kTwoDisplays);
        QTRY_COMPARE(s->Generation(), generation + 1);
        QVERIFY(!s->Error());
    }

    // A trace alone, and a trace beside a description: each save of the trace shows anew.
    void showsATraceAndReloadsWhenItChanges()
    {
        const QString trace = Path("hello.trace");
        WriteAll(trace, "@20ms cmd 0x38 0x0C 0x06\n@30ms text \"Hi\"\n");
        ViewerSession alone;
        QVERIFY(alone.OpenTrace(trace, "16x2", "A00"));
        QCOMPARE(ShownText(*alone.Displays()[0]), std::string());
        alone.AdvanceRealTime(50);
        QCOMPARE(ShownText(*alone.Displays()[0]), std::string("Hi"));

        const auto beside = Opened("panel.json", R"({"components": [{"name": "D", "class": "TDotlume", "properties": {}},
            {"name": "Lcd", "class": "TLcdController", "properties": {"Display": "D", "Trace": "hello.trace"}}]})");
        QCOMPARE(beside->Traces(), QStringList{QFileInfo(trace).absoluteFilePath()});

        WriteAll(trace, "@20ms cmd 0x38 0x0C 0x06\n@30ms text \"Bye\"\n");
        QTRY_COMPARE(alone.Generation(), 2);
        QTRY_COMPARE(beside->Generation(), 2);
        for (ViewerSession* s : {&alone, beside.get()}) {
            s->AdvanceRealTime(50);
            QCOMPARE(ShownText(*s->Displays()[0]), std::string("Bye"));
        }
    }

    void keepsTheLastGoodStateAndSaysWhereTheErrorIs_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("message");
        const QByteArray good = kTwoDisplays;
        QTest::newRow("syntax") << With(good, "\"Lines\": [\"dots\"]", "\"Lines\": [\"dots\"") << 7 << 75
                                << "Lower.Lines: syntax error";
        QTest::newRow("unknown property") << With(good, "\"Top\": 50", "\"Tpo\": 50") << 7 << 27
                                          << "Lower.Tpo: unknown property \"Tpo\" of TDotlume";
        QTest::newRow("bad value inside a list") << With(good, "AnimationDelay(60); ]\"]", "AnimationDelay(60); ]\", 5]")
                                                 << 9 << 82 << "Scroll.Code: expected a string, got an integer";
        QTest::newRow("dangling link") << With(good, "\"VEDIridozav\": \"Scroll\"", "\"VEDIridozav\": \"Scrol\"") << 5
                                       << 24 << "Upper.VEDIridozav: no component is named \"Scrol\"";
        QTest::newRow("no displays") << QByteArray("{\"components\": []}") << 0 << 0 << "holds no TDotlume";
    }

    void keepsTheLastGoodStateAndSaysWhereTheErrorIs()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QString, message);
        const QString path = Path("broken.json");
        const auto s = Opened("broken.json", kTwoDisplays);
        QVERIFY(s->Step());
        const QImage shown = s->Scene();
        const std::uint64_t now = s->Now();

        WriteAll(path, text);
        QVERIFY(!s->Reload());
        QVERIFY(s->HasState());
        QCOMPARE(s->Generation(), 1);
        QCOMPARE(s->Scene(), shown);
        QCOMPARE(s->Now(), now);
        QVERIFY(s->Error());
        QVERIFY2(s->Error()->Message.contains(message), qPrintable(s->Error()->Message));
        QCOMPARE(s->Error()->Line, line);
        QCOMPARE(s->Error()->Column, column);
        if (line > 0)
            QVERIFY(s->Error()->Message.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(":%1:%2: ").arg(line).arg(column)));

        // The animation runs on over the broken file, and a fixed file is shown anew.
        QVERIFY(s->Step());
        WriteAll(path, With(kTwoDisplays, "\"Lines\": [\"dots\"]", "\"Lines\": [\"fixed\"]"));
        QVERIFY(s->Reload());
        QVERIFY(!s->Error());
        QCOMPARE(s->Generation(), 2);
        QCOMPARE(s->Now(), 0u);
    }

    void refusesWhatIsNoDescription_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text"); // written unless empty
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing.json" << QByteArray() << "missing.json: no such file";
        QTest::newRow("directory") << "" << QByteArray() << ": is a directory, not a description";
        QTest::newRow("picture") << "picture.png" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                 << "picture.png:1:1: not a component description";
        QTest::newRow("prose") << "notes.txt" << QByteArray("Remember the board.\n")
                               << "notes.txt:1:1: not a component description";
        QTest::newRow("other JSON") << "package.json" << QByteArray("{\"name\": \"x\", \"version\": \"1\"}")
                                    << "package.json:1:10: description: unknown key \"name\"";
        QTest::newRow("empty") << "empty.json" << QByteArray("") << "empty.json:1:1: not a component description";
        // The place is the error's own, never read back out of its message.
        QTest::newRow("key with a space") << "spaced.json" << QByteArray("{\"a b\": 1}")
                                          << "spaced.json:1:9: description: unknown key \"a b\"";
    }

    void refusesWhatIsNoDescription()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        if (!text.isEmpty() || name == "empty.json")
            WriteAll(Path(name), text);
        ViewerSession s;
        QSignalSpy errors(&s, &ViewerSession::ErrorChanged);
        QVERIFY(!s.Open(name.isEmpty() ? dir_.path() : Path(name)));
        QVERIFY(!s.HasState());
        QVERIFY(s.Scene().isNull());
        QVERIFY(s.Error());
        QVERIFY2(s.Error()->Message.contains(message), qPrintable(s.Error()->Message));
        QCOMPARE(errors.count(), 1);
        QVERIFY(!s.ExportPng(Path("nothing.png"), -1).Ok);
    }

    void refusesAHugeFileWithoutReadingIt()
    {
        const QString path = Path("huge.json");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(static_cast<qint64>(kMaxDescriptionSize) + 1)); // sparse: made at once
        }
        ViewerSession s;
        QVERIFY(!s.Open(path));
        QVERIFY2(s.Error()->Message.contains("huge.json: the file is 16777217 bytes, more than the 16 MiB"),
                 qPrintable(s.Error()->Message));
        // A file that grows huge later keeps what was shown.
        WriteAll(path, kTwoDisplays);
        QVERIFY(s.Reload());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(static_cast<qint64>(kMaxDescriptionSize) + 100));
        f.close();
        QVERIFY(!s.Reload());
        QVERIFY(s.HasState());
    }

    void clockRunsByStepsAndAtTheSpeedChosen()
    {
        const auto s = Opened("clock.json", kTwoDisplays);
        QCOMPARE(s->Now(), 0u);
        TDotlume& upper = *s->Displays()[0];
        QVERIFY(s->Step()); // the first line: the next in 100 ms, then 60 from the second
        QCOMPARE(s->Now(), 100u);
        QCOMPARE(upper.ScrollX(), -1);
        QVERIFY(s->Step());
        QCOMPARE(s->Now(), 200u);
        QCOMPARE(upper.AnimationDelay(), 60u);

        s->SetSpeed(2);
        s->AdvanceRealTime(30); // 60 ms of the clock: one tick
        QCOMPARE(s->Now(), 260u);
        QCOMPARE(upper.ScrollX(), -3);
        s->SetSpeed(0.25); // fractions of a millisecond add up
        for (int i = 0; i < 4; ++i)
            s->AdvanceRealTime(1);
        QCOMPARE(s->Now(), 261u);

        // Playing moves it in real time; pausing stops it.
        s->SetSpeed(1);
        s->Play();
        QVERIFY(s->Playing());
        QTRY_VERIFY(s->Now() >= 300u);
        s->Pause();
        const std::uint64_t paused = s->Now();
        QTest::qWait(60);
        QCOMPARE(s->Now(), paused);
    }

    // At a fixed rate each frame moves the clock by its own time, and a slow panel's dots are
    // painted as they fade between the ticks.
    void playsAtAFixedFrameRateAndShowsTheFade()
    {
        const auto s = Opened("slow.json", With(kTwoDisplays, "\"AnimationRepeating\": true", "\"AnimationRepeating\": true, \"Response\": \"rtPassiveLCD\""));
        TDotlume& upper = *s->Displays()[0];
        s->SetFrameRate(30);
        for (int k = 0; k < 3; ++k)
            s->AdvanceFrame();
        QCOMPARE(s->Now(), 100u); // 33, 33 and 34 ms: the tick at 100 ran
        QVERIFY(!upper.MovingDots().IsEmpty());
        const QImage atTick = SurfaceImage(upper).copy();
        s->AdvanceFrame();
        QCOMPARE(s->Now(), 133u);
        QVERIFY(SurfaceImage(upper) != atTick); // repainted between the ticks
        s->SetFrameRate(0);
        s->AdvanceFrame();
        QCOMPARE(s->Now(), 133u);
    }

    void reportsAnErrorInATick()
    {
        const auto s = Opened("tick.json", With(kTwoDisplays, "[HorzScroll(-1); AnimationDelay(60); ]", "[HorzScroll(x); ]"));
        QSignalSpy messages(s.get(), &ViewerSession::Message);
        QVERIFY(s->Step());
        QVERIFY(s->Step());
        QCOMPARE(messages.count(), 1);
        const QString text = messages.first().first().toString();
        QVERIFY2(text.contains("tick.json: Upper: Scroll line 1: "), qPrintable(text));
        // That display stops; nothing else ticks, and nothing is lost.
        QVERIFY(!s->Step());
        QVERIFY(s->HasState());
    }

    void themesAndDotStylesAsDotlumeRenderDrawsThem()
    {
        const QString path = Path("looks.json");
        const auto s = Opened("looks.json", kTwoDisplays);
        const QImage described = s->Scene();
        QVERIFY(s->SetTheme("led-amber"));
        QVERIFY(!s->SetTheme("led-mauve"));
        QCOMPARE(s->Theme(), QString("led-amber"));
        QVERIFY(s->Scene() != described);
        QVERIFY(s->ExportPng(Path("amber-viewer.png"), 0).Ok);
        QCOMPARE(Render({"--theme", "led-amber", "--png", Path("amber-render.png"), path}), 0);
        QCOMPARE(ReadAll(Path("amber-viewer.png")), ReadAll(Path("amber-render.png")));

        s->SetDotStyle(dsSmooth);
        QCOMPARE(s->Displays()[1]->DotStyle(), dsSmooth);
        QVERIFY(s->ExportPng(Path("smooth-viewer.png"), 1).Ok);
        QCOMPARE(Render({"--display", "Lower", "--theme", "led-amber", "--set", "DotStyle=dsSmooth", "--png",
                         Path("smooth-render.png"), path}),
                 0);
        QCOMPARE(ReadAll(Path("smooth-viewer.png")), ReadAll(Path("smooth-render.png")));

        // The looks stay over a reload, and as described brings back the description's own.
        WriteAll(path, With(kTwoDisplays, "\"Lines\": [\"dots\"]", "\"Lines\": [\"dots.\"]"));
        QVERIFY(s->Reload());
        QCOMPARE(s->Displays()[0]->Theme(), std::string_view("led-amber"));
        QCOMPARE(s->Displays()[0]->DotStyle(), dsSmooth);
        WriteAll(path, kTwoDisplays);
        QVERIFY(s->Reload());
        s->SetTheme("");
        s->SetDotStyle(std::nullopt);
        QCOMPARE(s->Scene(), described);
    }

    void exportsTheSceneAndADisplayAsPng()
    {
        const QString path = Path("png.json");
        const auto s = Opened("png.json", kTwoDisplays);
        for (int i = 0; i < 3; ++i)
            QVERIFY(s->Step());
        QVERIFY(s->ExportPng(Path("scene.png"), -1).Ok);
        QCOMPARE(PixelsOf(QImage(Path("scene.png"))), s->Scene());
        // One display alone: the file dotlume-render writes after as many ticks of it.
        QVERIFY(s->ExportPng(Path("upper.png"), 0).Ok);
        QCOMPARE(Render({"--ticks", "3", "--png", Path("upper-render.png"), path}), 0);
        QCOMPARE(ReadAll(Path("upper.png")), ReadAll(Path("upper-render.png")));

        const ExportResult bad = s->ExportPng(Path("no-such-dir/x.png"), 0);
        QVERIFY(!bad.Ok);
        QVERIFY2(bad.Message.contains("x.png"), qPrintable(bad.Message));
        QVERIFY(!s->ExportPng(Path("x.png"), 2).Ok);
    }

    void exportsTheNextTicksAsGif()
    {
        const QString path = Path("gif.json");
        const auto s = Opened("gif.json", kTwoDisplays);
        // From the start: the very file dotlume-render writes.
        ExportResult r = s->ExportGif(Path("start.gif"), 0, 6);
        QVERIFY2(r.Ok, qPrintable(r.Message));
        QCOMPARE(r.Frames, 7);
        QCOMPARE(Render({"--ticks", "6", "--gif", Path("start-render.gif"), path}), 0);
        QCOMPARE(ReadAll(Path("start.gif")), ReadAll(Path("start-render.gif")));
        // The clock moved on with the export (the second line makes the delay 60); the next ticks
        // are those frames of a longer run.
        QCOMPARE(s->Now(), 100u + 100 + 60 + 60 + 60 + 60);
        r = s->ExportGif(Path("next.gif"), 0, 4);
        QVERIFY(r.Ok);
        QCOMPARE(Render({"--ticks", "10", "--gif", Path("long-render.gif"), path}), 0);
        const GifFrames next = Decode(Path("next.gif"));
        const GifFrames longer = Decode(Path("long-render.gif"));
        QCOMPARE(next.Frames.size(), 5);
        QCOMPARE(longer.Frames.size(), 11);
        QCOMPARE(next.Frames, longer.Frames.mid(6));
        QCOMPARE(next.Delays, longer.Delays.mid(6));

        // The scene: a frame for every tick, each shown until the next.
        r = s->ExportGif(Path("scene.gif"), -1, 3);
        QVERIFY(r.Ok);
        const GifFrames scene = Decode(Path("scene.gif"));
        QCOMPARE(scene.Frames.size(), 4);
        QCOMPARE(scene.Frames.last(), s->Scene());
        QCOMPARE(scene.Delays, (QList<int>{6, 6, 6, 6}));

        // A display that does not tick gives its one frame and says so.
        r = s->ExportGif(Path("still.gif"), 1, 5);
        QVERIFY(r.Ok);
        QCOMPARE(r.Frames, 1);
        QCOMPARE(r.Message, QString("the animation does not tick"));
        QCOMPARE(Decode(Path("still.gif")).Frames.first(), SurfaceImage(*s->Displays()[1]));
        QVERIFY(!s->ExportGif(Path("x.gif"), 0, -1).Ok);
    }

    void namesTheDotStylesAsItsOptionsDo()
    {
        // The words of --dot-style and of the Dots box, made from the table's names.
        QCOMPARE(QString::fromStdString(DotStyleList()), QString("flat, smooth, glow or bloom"));
        QCOMPARE(DotStyleNamed("glow"), std::optional<TDotStyle>(dsGlow));
        QCOMPARE(DotStyleNamed("dsGlow"), std::optional<TDotStyle>());
        QCOMPARE(DotStyleNamed(""), std::optional<TDotStyle>());
    }

    // The main thread reads the file: a FIFO or a device in its place is refused at once, as any
    // other file that is no description, and what was shown stays.
    void neverWaitsOnAFifoOrADevice()
    {
        const QString path = Path("replaced.json");
        const auto s = Opened("replaced.json", kTwoDisplays);
        QVERIFY(s->HasState());
        QVERIFY(QFile::remove(path));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QVERIFY(!s->Reload());
        QVERIFY(s->HasState());
        QCOMPARE(s->Error()->Message, QDir::toNativeSeparators(path) +
                                          ": is no regular file (a FIFO, a device or a socket), not a description");
        QVERIFY(QFile::remove(path));
        ViewerSession device;
        QVERIFY(!device.Open("/dev/zero"));
        QVERIFY2(device.Error()->Message.contains("/dev/zero: is no regular file"), qPrintable(device.Error()->Message));
    }

    // A screenshot is written whole or not at all, and says why not.
    void writesAPictureWholeOrLeavesWhatWasThere()
    {
        QImage noise(300, 300, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 7 + y * 13) & 255, (x * y) & 255, (x ^ y) & 255));
        const QString old = Path("old.png");
        WriteAll(old, "what was there");
        QVERIFY(QFile::link("/dev/full", Path("full.png")));
        const ExportResult full = WritePngFile(noise, Path("full.png"));
        QVERIFY(!full.Ok);
        QVERIFY2(full.Message.contains("No space left on device"), qPrintable(full.Message));
        QCOMPARE(WritePngFile(noise, "").Message, QString("the path is empty"));

        // Under a file-size limit of 4 KiB, the write fails part way.
        struct rlimit before{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto xfsz = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = before;
        small.rlim_cur = 4096;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const ExportResult limited = WritePngFile(noise, old);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, xfsz);
        QVERIFY(!limited.Ok);
        QVERIFY2(limited.Message.contains("File too large"), qPrintable(limited.Message));
        QCOMPARE(ReadAll(old), QByteArray("what was there"));
        QVERIFY(WritePngFile(noise, old).Ok);
        QCOMPARE(PixelsOf(QImage(old)), PixelsOf(noise));
    }

    // Left and Top take any int: the scene's size is worked out past an int's range (UBSan).
    void displaysAtTheEndsOfAnIntAreShownWithoutOverflow()
    {
        for (const char* left : {"2147483647", "-2147483648"}) {
            const auto s = Opened("far.json", With(kTwoDisplays, "\"Left\": 10", QByteArray("\"Left\": ") + left));
            QVERIFY(s->HasState());
            const QImage scene = s->Scene();
            QVERIFY(!scene.isNull());
            QVERIFY(scene.width() <= 8192);
        }
    }

    void stopsAGifWhereTheAnimationStops()
    {
        const auto s = Opened("once.json", With(kTwoDisplays, "\"AnimationRepeating\": true", "\"AnimationRepeating\": false"));
        const ExportResult r = s->ExportGif(Path("once.gif"), 0, 5);
        QVERIFY(r.Ok);
        QCOMPARE(r.Frames, 3);
        QCOMPARE(r.Message, QString("the animation stopped by itself after 2 of 5 ticks"));
    }
};

QTEST_MAIN(ViewerTests)
#include "ViewerTests.moc"
