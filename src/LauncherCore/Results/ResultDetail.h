#pragma once

#include <QString>
#include <QUrl>

// What the detail pane shows for a row: a block of text, an image, or a large value with a caption.
class ResultDetail {
public:
    enum class Kind { text, image, big };

    static ResultDetail text(const QString& text) { return ResultDetail(Kind::text, text, {}, {}); }
    static ResultDetail image(const QUrl& image) { return ResultDetail(Kind::image, {}, image, {}); }
    static ResultDetail big(const QString& value, const QString& caption)
    {
        return ResultDetail(Kind::big, value, {}, caption);
    }

    Kind kind() const { return m_kind; }
    // text: the text; big: the value
    const QString& value() const { return m_value; }
    // image only
    const QUrl& url() const { return m_url; }
    // big only
    const QString& caption() const { return m_caption; }

    friend bool operator==(const ResultDetail&, const ResultDetail&) = default;

private:
    ResultDetail(Kind kind, QString value, QUrl url, QString caption)
        : m_kind(kind), m_value(std::move(value)), m_url(std::move(url)), m_caption(std::move(caption))
    {
    }

    Kind m_kind;
    QString m_value;
    QUrl m_url;
    QString m_caption;
};
