// The viewer's window: what it shows without a file, after a script error and for a syntax
// error, its width, and --theme list.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include "Dotlume/Themes.h"
#include "Viewer/ViewerSession.h"
#include "Viewer/ViewerWindow.h"

using namespace dotlume;
using namespace dotlume::view;

namespace {

const char* const kScrolling = R"({ "components": [
    { "name": "Board", "class": "TDotlume", "properties": {
        "Width": 150, "Height": 34, "Lines": ["Hello"], "VEDIridozav": "Scroll", "AnimationDelay": 100,
        "AnimationEnabled": true, "AnimationRepeating": true } },
    { "name": "Scroll", "class": "TVEDIridozav", "properties": {
        "Code": ["[HorzScroll(-1); ]", "[HorzScroll(x); ]"] } } ] }
)";

// The labels of the window that are shown, by their text.
QStringList ShownTexts(const QWidget& window)
{
    QStringList texts;
    // The search takes in nested children. isVisibleTo asks whether a label would show once the
    // window does, so the answer doesn't depend on the window being on screen.
    for (const QLabel* l : window.findChildren<QLabel*>())
        if (l->isVisibleTo(&window) && !l->text().isEmpty())
            texts.push_back(l->text());
    return texts;
}

bool AnyContains(const QStringList& texts, const QString& part)
{
    return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(part); });
}

} // namespace

// Qt Test runs each private slot as a test on the same object, so only the directory carries over;
// sessions and windows are local to a slot.
class ViewerWindowTests : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;

    QString Write(const QString& name, const QByteArray& text)
    {
        QFile f(dir_.filePath(name));
        // QVERIFY can't be used here, since it returns without a value; qFatal ends the whole run
        // instead.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
            qFatal("cannot write %s", qPrintable(name));
        // The file closes as f goes out of scope, so the text is flushed before the caller opens
        // the path.
        return f.fileName();
    }

private slots:
    void withoutAFileSaysHowToOpenOne()
    {
        ViewerSession session;
        ViewerWindow window(session);
        window.show();
        window.FitToScene();
        QVERIFY(AnyContains(ShownTexts(window), "Open a description: Open… (Ctrl+O), or dotlume-view FILE"));
        // Wide enough for every control of the tool bars, the dot style last among them.
        for (const QToolBar* bar : window.findChildren<QToolBar*>())
            QVERIFY2(window.width() >= bar->sizeHint().width(), qPrintable(QString::number(window.width())));

        // Nothing is called on the window after this, so it must follow the session by itself for
        // the hint to go.
        QVERIFY(session.Open(Write("board.json", kScrolling)));
        QVERIFY(!AnyContains(ShownTexts(window), "Open a description"));
    }

    void aScriptErrorIsShownAndStopsThePlay()
    {
        ViewerSession session;
        QVERIFY(session.Open(Write("script.json", kScrolling)));
        ViewerWindow window(session);
        session.Play();
        window.SyncControls();
        window.show();
        // Stepping by hand avoids waiting on a timer. Both calls must return true, so the script
        // error shows in the labels and in Playing(), not in the result.
        QVERIFY(session.Step());
        QVERIFY(session.Step());
        const QStringList shown = ShownTexts(window);
        QVERIFY2(AnyContains(shown, "Board: Scroll line 1: 'x' is not an integer\nThe display stopped"),
                 qPrintable(shown.join(" | ")));
        QVERIFY(!session.Playing());
        QVERIFY2(AnyContains(shown, "stopped by a script error"), qPrintable(shown.join(" | ")));
    }

    void aSyntaxErrorSaysItsPlaceOnce()
    {
        ViewerSession session;
        // The array is left open on the only line, hence ":1:" after the path in the message.
        const QString path = Write("broken.json", R"({"components": [)");
        QVERIFY(!session.Open(path));
        const QString message = session.Error()->Message;
        QVERIFY2(message.startsWith(QDir::toNativeSeparators(path) + ":1:"), qPrintable(message));
        // The prefix already gives the place, so the message must not repeat it in this form.
        QVERIFY2(!message.contains("(at line"), qPrintable(message));
    }

    void offersTheAnimationExportOnItsShortcut()
    {
        ViewerSession session;
        ViewerWindow window(session);
        const auto* animation = window.findChild<QAction*>("exportAnimation");
        QVERIFY(animation);
        QCOMPARE(animation->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
        QVERIFY(animation->toolTip().contains("WebP or video"));
    }

    void listsTheThemes()
    {
        QProcess view;
        view.start(QStringLiteral(DOTLUME_VIEW), {"--theme", "list"});
        QVERIFY(view.waitForFinished(10000));
        QCOMPARE(view.exitCode(), 0);
        // Skipping empty parts keeps the final newline from counting as a theme.
        const QStringList lines = QString::fromUtf8(view.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), static_cast<qsizetype>(Themes().size()));
        // The trailing space keeps a longer name that begins with "classic" from matching.
        QVERIFY(lines.first().startsWith("classic "));
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// below.
QTEST_MAIN(ViewerWindowTests)
#include "ViewerWindowTests.moc"
