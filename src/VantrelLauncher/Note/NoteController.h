#pragma once

#include "VantrelLauncher/Note/NoteModel.h"

#include <QObject>
#include <QPointer>
#include <QSize>

class QQmlEngine;
class QQuickView;

// Owns the note's model and its floating panel. The panel is built on first use and then only
// shown and hidden; its frame is remembered under "VantrelNote".
class NoteController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* frameAutosaveName = "VantrelNote";
    static constexpr QSize panelSize { 360, 420 };

    // `engine` is shared with the other views; the controller does not own it.
    NoteController(QQmlEngine* engine, NoteModel* model, QObject* parent = nullptr);
    ~NoteController() override;

    NoteModel* model() const { return m_model; }
    QQuickView* panel();
    bool isVisible() const;

    // Hides the panel when it shows, else brings it to front with the keyboard.
    void toggle();
    void show();
    void hide();

private:
    void saveFrame();

    QQmlEngine* m_engine;
    NoteModel* m_model;
    QQuickView* m_panel = nullptr;
};
