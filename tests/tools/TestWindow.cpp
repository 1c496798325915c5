// A small window for the X11 tests: a text editor whose content goes to stdout on every change,
// so a test sees what was pasted into it. Options:
//   --text T       initial text          --select     select all of it
//   --primary      also put the selection into PRIMARY
//   --class C      WM_CLASS class (and instance), e.g. "xterm" to pose as a terminal
//   --title T      window title
// In terminal pose it behaves like xterm: Ctrl+V, Ctrl+C and Ctrl+Shift+V type markers instead of
// pasting or copying, Shift+Insert pastes PRIMARY, and Ctrl+Shift+C copies (as VTE terminals do).
// Prints "READY <window id>" once shown and "TEXT <base64>" after each change.

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <xcb/xcb.h>

#include <cstdio>

namespace {

class Editor : public QPlainTextEdit {
public:
    bool terminal = false;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
        if (terminal && event->key() == Qt::Key_Insert && mods == Qt::ShiftModifier) {
            insertPlainText(QGuiApplication::clipboard()->text(QClipboard::Selection));
            return;
        }
        if (terminal && (event->key() == Qt::Key_V || event->key() == Qt::Key_C)) {
            const bool isV = event->key() == Qt::Key_V;
            if (mods == Qt::ControlModifier) {
                insertPlainText(isV ? QStringLiteral("<ctrl-v>") : QStringLiteral("<ctrl-c>"));
                return;
            }
            if (mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
                if (isV)
                    insertPlainText(QStringLiteral("<ctrl-shift-v>"));
                else
                    copy();
                return;
            }
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

void report(const char* tag, const QByteArray& payload)
{
    std::printf("%s %s\n", tag, payload.constData());
    std::fflush(stdout);
}

void setWmClass(QWidget* window, const QByteArray& name)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    const QByteArray value = name + '\0' + name + '\0';
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, value.size(), value.constData());
    xcb_flush(x11->connection());
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({ { "text", "initial text", "text" }, { "select", "select all" },
                        { "primary", "selection into PRIMARY" }, { "class", "WM_CLASS", "class" },
                        { "title", "title", "title" } });
    parser.process(app);

    Editor editor;
    editor.terminal = parser.value("class") == QLatin1String("xterm");
    editor.setWindowTitle(parser.isSet("title") ? parser.value("title") : QStringLiteral("Vantrel test window"));
    editor.resize(640, 400);
    editor.setPlainText(parser.value("text"));
    QObject::connect(&editor, &QPlainTextEdit::textChanged, [&editor] {
        report("TEXT", editor.toPlainText().toUtf8().toBase64());
    });
    editor.winId();
    if (parser.isSet("class"))
        setWmClass(&editor, parser.value("class").toUtf8());
    editor.show();
    if (parser.isSet("select")) {
        editor.selectAll();
        if (parser.isSet("primary"))
            QGuiApplication::clipboard()->setText(editor.textCursor().selectedText(), QClipboard::Selection);
    }
    report("READY", QByteArray::number(quint64(editor.winId())));
    return app.exec();
}
