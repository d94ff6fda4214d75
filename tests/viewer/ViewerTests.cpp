// The viewer's session: loading and reloading a file, the last good state and the place of an
// error, the clock, the looks, and exports checked against what dotlume-render writes.

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <gif_lib.h>

#include "Dotlume/Description.h"
#include "Tools/Run.h"
#include "Dotlume/ShownText.h"
#include "Image/Formats.h"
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

// Every decoded frame of a video with its time and a hash of its pixels, one a line, by ffmpeg;
// null without it.
QString FrameHashes(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", path, "-fps_mode", "passthrough", "-f", "framemd5", "-"});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(ffmpeg.readAllStandardOutput()).split('\n'))
        if (!line.startsWith('#') && !line.isEmpty())
            lines << line;
    return lines.join('\n') + '\n';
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

    // A graphic panel's trace alone plays on the viewer's clock and shows anew when saved; a
    // framebuffer file beside a description is watched too.
    void showsAGraphicTraceAndReloadsWhenItChanges()
    {
        const QString trace = Path("leds.trace");
        WriteAll(trace, "@1ms spi16 0x0C01 load\n+0 spi16 0x0B07 load\n@20ms spi16 0x0103 load\n");
        ViewerSession s;
        QVERIFY(s.OpenTrace(trace, "max7219-8x8", "A00"));
        QCOMPARE(s.Displays()[0]->DotColumns(), 8);
        QCOMPARE(s.Displays()[0]->DotRows(), 8);
        const QImage dark = s.Scene();
        s.AdvanceRealTime(50);
        const QImage lit = s.Scene();
        QVERIFY(lit != dark);

        WriteAll(trace, "@1ms spi16 0x0C01 load\n+0 spi16 0x0B07 load\n@20ms spi16 0x01FF load\n");
        QTRY_COMPARE(s.Generation(), 2);
        s.AdvanceRealTime(50);
        QVERIFY(s.Scene() != lit);

        WriteAll(Path("screen.bin"), QByteArray(8, '\x81'));
        const auto beside = Opened("screen.json", R"({"components": [{"name": "D", "class": "TDotlume", "properties": {}},
            {"name": "M", "class": "TGraphicPanelController", "properties": {"Display": "D", "Panel": "max7219-8x8",
             "Layout": "mono1-msb", "FrameBuffer": "screen.bin"}}]})");
        QCOMPARE(beside->Traces(), QStringList{QFileInfo(Path("screen.bin")).absoluteFilePath()});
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

    // WebP and video through the image library's writers: from the start, the very files
    // dotlume-render writes for as many ticks.
    void exportsWebpAndVideoAsDotlumeRenderWrites_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("option");
        QTest::newRow("webp") << "x.webp" << "--webp";
        QTest::newRow("webm") << "x.webm" << "--video";
        QTest::newRow("mp4") << "x.mp4" << "--video";
    }
    void exportsWebpAndVideoAsDotlumeRenderWrites()
    {
        QFETCH(QString, file);
        QFETCH(QString, option);
        const ExportFormat format = file.endsWith(".webp") ? efWebp : efVideo;
        if ((format == efWebp && !WebpSupported()) || (format == efVideo && !VideoSupported(VideoContainerOf(file.toStdString()))))
            QSKIP("this build writes no such file");
        const QString path = Path("video.json");
        const auto s = Opened("video.json", kTwoDisplays);
        const ExportResult r = s->Export(Path("viewer-" + file), 0, {euTicks, 6});
        QVERIFY2(r.Ok, qPrintable(r.Message));
        QCOMPARE(r.Frames, 7);
        QCOMPARE(Render({"--ticks", "6", option, Path("render-" + file), path}), 0);
        if (format == efWebp) {
            QCOMPARE(ReadAll(Path("viewer-" + file)), ReadAll(Path("render-" + file)));
            return;
        }
        // A WebM file has an identifier of its own: the frames and their times compare.
        const QString framesOf = FrameHashes(Path("viewer-" + file));
        if (framesOf.isNull())
            QSKIP("no ffmpeg to decode the video with");
        QCOMPARE(framesOf.count('\n'), 7);
        QCOMPARE(framesOf, FrameHashes(Path("render-" + file)));
    }

    // So many milliseconds of the clock: each frame for the delay it was painted with, the last
    // for what is left; of the scene, a frame per tick of any display.
    void exportsTheNextMillisecondsEachFrameForItsDelay()
    {
        const QString path = Path("ms.json");
        const auto s = Opened("ms.json", kTwoDisplays);
        // Delays of 100, 100, then 60: 500 ms are the frames of six ticks, the last shown 60.
        ExportResult r = s->Export(Path("ms.gif"), 0, {euMilliseconds, 500});
        QVERIFY2(r.Ok, qPrintable(r.Message));
        QCOMPARE(Render({"--ticks", "6", "--gif", Path("six-render.gif"), path}), 0);
        QCOMPARE(ReadAll(Path("ms.gif")), ReadAll(Path("six-render.gif")));
        QCOMPARE(s->Now(), 440u);

        const auto cut = Opened("cut.json", kTwoDisplays);
        QVERIFY(cut->Export(Path("cut.gif"), 0, {euMilliseconds, 530}).Ok);
        const GifFrames frames = Decode(Path("cut.gif"));
        QCOMPARE(frames.Delays, (QList<int>{10, 10, 6, 6, 6, 6, 6, 3}));
        QCOMPARE(frames.Frames.mid(0, 7), Decode(Path("six-render.gif")).Frames);

        const auto scene = Opened("scene.json", kTwoDisplays);
        QVERIFY(scene->Export(Path("scene.gif"), -1, {euMilliseconds, 250}).Ok);
        QCOMPARE(Decode(Path("scene.gif")).Delays, (QList<int>{10, 10, 5}));
        QCOMPARE(Decode(Path("scene.gif")).Frames.last(), scene->Scene());
        // A display that does not tick: its one frame, for the whole length.
        QVERIFY(scene->Export(Path("still.gif"), 1, {euMilliseconds, 300}).Ok);
        QCOMPARE(Decode(Path("still.gif")).Delays, (QList<int>{30}));
    }

    void refusesAnExportItCannotWrite_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("display");
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown extension") << "x.bmp" << 0 << 1000 << "x.bmp: the extension says no format: .png, .gif";
        QTest::newRow("no length") << "x.webm" << 0 << 0 << "the length is 1 to 3600000 ms, not 0";
        QTest::newRow("too long") << "x.gif" << -1 << kMaxExportMs + 1 << "the length is 1 to 3600000 ms";
        QTest::newRow("no such display") << "x.webp" << 2 << 1000 << "there is no display 2";
        QTest::newRow("unwritable") << "no-such-dir/x.mp4" << 0 << 1000 << "no-such-dir/x.mp4";
    }
    void refusesAnExportItCannotWrite()
    {
        QFETCH(QString, file);
        QFETCH(int, display);
        QFETCH(int, ms);
        QFETCH(QString, error);
        QTemporaryDir out;
        const auto s = Opened("bad-export.json", kTwoDisplays);
        const std::uint64_t before = s->Now();
        const ExportResult r = s->Export(out.filePath(file), display, {euMilliseconds, ms});
        QVERIFY(!r.Ok);
        QVERIFY2(r.Message.contains(error), qPrintable(r.Message));
        QCOMPARE(QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        QCOMPARE(s->Now(), before);
    }

    // An encoder's refusal is the export's error, and no file is made: VP9 takes a frame under
    // 8 pixels high only while it is small.
    void refusesAVideoItsEncoderCannotTake()
    {
        if (!VideoSupported(vcWebm))
            QSKIP("this build writes no WebM");
        QTemporaryDir out;
        const auto s = Opened("thin.json", R"({ "components": [
            { "name": "Thin", "class": "TDotlume", "properties": { "Width": 6000, "Height": 4 } } ] })");
        const ExportResult r = s->Export(out.filePath("thin.webm"), 0, {euMilliseconds, 100});
        QVERIFY(!r.Ok);
        QVERIFY2(r.Message.contains("thin.webm") && r.Message.contains("5999x5"), qPrintable(r.Message));
        QCOMPARE(QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    // dotlume-view --export writes without a window, so without a display server.
    void exportsFromTheCommandLineWithoutAWindow()
    {
        const QString path = Path("cli.json");
        WriteAll(path, kTwoDisplays);
        QProcess view;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        view.setProcessEnvironment(env);
        const auto run = [&](const QStringList& args) {
            view.start(QStringLiteral(DOTLUME_VIEW), args);
            if (!view.waitForFinished(30000))
                qFatal("dotlume-view did not finish");
            return view.exitCode();
        };
        QCOMPARE(run({"--export", Path("cli.gif"), "--seconds", "0.5", "--display", "Upper", path}), 0);
        QCOMPARE(ReadAll(Path("cli.gif")), ReadAll(Path("six-render.gif")));
        QCOMPARE(run({"--export", Path("cli.png"), path}), 0);
        QCOMPARE(PixelsOf(QImage(Path("cli.png"))), Opened("cli-scene.json", kTwoDisplays)->Scene());

        const struct {
            QStringList Args;
            int Code;
            const char* Error;
        } errors[] = {
            {{"--export", Path("x.bmp"), path}, 2, "--export writes .png, .gif, .webp, .webm, .mp4 or .mkv files, not"},
            {{"--export", Path("x.gif"), "--seconds", "0", path}, 2, "--seconds takes 0.001 to 3600, not '0'"},
            {{"--seconds", "2", path}, 2, "--seconds needs --export"},
            {{"--export", Path("x.gif"), "--screenshot", Path("y.png"), path}, 2, "one of them at a time"},
            {{"--export", Path("x.gif")}, 2, "--export needs a description or --trace"},
            {{"--export", Path("x.gif"), "--display", "Middle", path}, 1, "no display is named 'Middle' (Upper, Lower)"},
            {{"--export", Path("x.gif"), Path("none.json")}, 1, "none.json"},
            {{"--export", Path("no-such-dir/x.gif"), path}, 1, "cannot write"},
        };
        for (const auto& e : errors) {
            QCOMPARE(run(e.Args), e.Code);
            const QString said = QString::fromLocal8Bit(view.readAllStandardError());
            QVERIFY2(said.contains(e.Error), qPrintable(said));
            QVERIFY2(said.count('\n') == 1, qPrintable(said));
            QVERIFY(!QFile::exists(Path("x.gif")));
        }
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
