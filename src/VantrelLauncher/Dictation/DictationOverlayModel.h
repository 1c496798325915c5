#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the dictation pill shows: the speech-model download, listening with live voice bars,
// waiting for the text or the polish, or an error. Changed on the GUI thread only.
class DictationOverlayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the dictation controller")
    Q_PROPERTY(Kind kind READ kind NOTIFY stateChanged)
    // Which content the pill shows, for the views.
    Q_PROPERTY(bool showsDownload READ showsDownload NOTIFY stateChanged)
    Q_PROPERTY(bool showsError READ showsError NOTIFY stateChanged)
    Q_PROPERTY(bool showsBars READ showsBars NOTIFY stateChanged)
    Q_PROPERTY(bool showsDots READ showsDots NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(QString downloadText READ downloadText NOTIFY stateChanged)
    Q_PROPERTY(bool handsFree READ handsFree WRITE setHandsFree NOTIFY handsFreeChanged)
    Q_PROPERTY(float level READ level WRITE setLevel NOTIFY levelChanged)

public:
    enum class Kind { downloading, error, listening, transcribing, polishing };
    Q_ENUM(Kind)

    struct State {
        Kind kind = Kind::listening;
        double progress = 0; // downloading only
        QString message;     // error only

        static State downloading(double progress) { return { Kind::downloading, progress, {} }; }
        static State error(QString message) { return { Kind::error, 0, std::move(message) }; }
        static State listening() { return { Kind::listening, 0, {} }; }
        static State transcribing() { return { Kind::transcribing, 0, {} }; }
        static State polishing() { return { Kind::polishing, 0, {} }; }

        // Same case with equal payloads.
        friend bool operator==(const State& a, const State& b)
        {
            if (a.kind != b.kind)
                return false;
            if (a.kind == Kind::downloading)
                return a.progress == b.progress;
            if (a.kind == Kind::error)
                return a.message == b.message;
            return true;
        }
    };

    explicit DictationOverlayModel(QObject* parent = nullptr);

    State state() const { return m_state; }
    void setState(const State& state);
    Kind kind() const { return m_state.kind; }
    bool showsDownload() const { return m_state.kind == Kind::downloading; }
    bool showsError() const { return m_state.kind == Kind::error; }
    bool showsBars() const { return m_state.kind == Kind::listening; }
    bool showsDots() const { return m_state.kind == Kind::transcribing || m_state.kind == Kind::polishing; }
    QString message() const { return m_state.message; }
    // "Getting speech model… 42%": the progress in whole per cent, truncated.
    QString downloadText() const;

    bool handsFree() const { return m_handsFree; }
    void setHandsFree(bool handsFree);

    float level() const { return m_level; }
    void setLevel(float level);
    // Levels rise at once and fall smoothly.
    void push(float level);

signals:
    void stateChanged();
    void handsFreeChanged();
    void levelChanged();

private:
    State m_state;
    bool m_handsFree = false;
    float m_level = 0;
};
