#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>


// A small preview window for one file: images are drawn, text is shown (the first part of a
// large file), anything else shows its kind, size and date. One shared instance shows the last
// file asked for; showing another file while it is open switches to that file.
class QuickLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("One shared preview window.")
    Q_PROPERTY(QUrl url READ url NOTIFY changed)
    Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool truncated READ truncated NOTIFY changed)
    Q_PROPERTY(QString details READ details NOTIFY changed)
    Q_PROPERTY(QSize imageDecodeSize READ imageDecodeSize NOTIFY changed)
public:
    // Enough text to read the start of any file, little enough to stay instant.
    static constexpr qint64 maxTextBytes = 256 * 1024;
    // Images larger than this are decoded at this size: a preview never needs more pixels.
    static constexpr int maxImageSide = 2048;

    static QuickLook& shared();

    // The views' engine, when the application has one; otherwise the window gets its own.
    void setEngine(QQmlEngine* engine);

    void show(const QUrl& file);
    Q_INVOKABLE void close();

    QUrl url() const { return m_url; }
    QString fileName() const { return m_fileName; }
    // "image", "text", "folder", "other" or "missing".
    QString kind() const { return m_kind; }
    QString text() const { return m_text; }
    bool truncated() const { return m_truncated; }
    QString details() const { return m_details; }
    // The size to decode an image at: its own, or scaled down to fit `maxImageSide`.
    QSize imageDecodeSize() const { return m_imageDecodeSize; }
    QQuickWindow* window() const { return m_window; }

signals:
    void changed();

private:
    explicit QuickLook(QObject* parent = nullptr);
    void load(const QUrl& file);
    bool ensureWindow();

    QUrl m_url;
    QString m_fileName;
    QString m_kind;
    QString m_text;
    bool m_truncated = false;
    QString m_details;
    QSize m_imageDecodeSize;
    QPointer<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
};
