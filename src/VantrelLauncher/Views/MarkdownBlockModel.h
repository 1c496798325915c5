#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The pieces an answer is shown in, for a view that keeps what did not change: each code block,
// and each paragraph of prose (a paragraph keeps the blank lines after it, so the pieces stacked
// read like the whole). Setting a longer text, as a streamed answer grows, re-renders only the
// pieces whose text changed (in practice the last one) and signals only those rows.
class MarkdownBlockModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)

public:
    enum Role { BlockTextRole = Qt::UserRole + 1, IsCodeRole, HtmlRole, StartsBlockRole };

    struct Piece {
        QString text;
        bool isCode = false;
        bool startsBlock = false; // the first piece of a block, set apart from the one before
        QString html;             // prose only: the rendered paragraph

        bool operator==(const Piece&) const = default;
    };

    explicit MarkdownBlockModel(QObject* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const QColor& linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor& color);

    const QList<Piece>& pieces() const { return m_pieces; }
    // How many pieces have been rendered since the model was made.
    int renderCount() const { return m_renderCount; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void textChanged();
    void linkColorChanged();

private:
    // A place in the text where reading can start again: the pieces before it stay as they are
    // whatever text follows.
    struct Resume {
        qsizetype offset = 0; // a line start
        qsizetype pieces = 0; // how many pieces come before it
        bool inFence = false;
        bool startsBlock = true; // the next piece starts a block (false: a paragraph of the block before)
    };
    static QList<Piece> piecesOf(QStringView text, const Resume& from);
    // The last place in `text`, at or after `from`, where reading can start again.
    static Resume lastResume(QStringView text, const Resume& from);

    void update(const Resume& from, bool renderAll);
    QString render(const QString& prose);

    QString m_text;
    QColor m_linkColor;
    QList<Piece> m_pieces;
    Resume m_resume;
    int m_renderCount = 0;
};
