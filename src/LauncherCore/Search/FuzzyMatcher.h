#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Scores how well a typed query matches one candidate text; a higher score is a better match and
// no score means no match. Texts are compared as user-perceived characters (grapheme clusters),
// lower-cased with the full Unicode mapping, and canonically equivalent characters are equal.
//
// Ranking, strongest first: the candidate equals the query (10000), the candidate starts with the
// query (5000 minus its length), otherwise a greedy left-to-right subsequence walk that rewards
// word starts, camel-case humps and adjacent characters, plus 200 when the query is also a
// contiguous substring, minus the candidate's length.
class FuzzyMatcher {
public:
    using Score = std::int64_t;

    static std::optional<Score> score(const QString& query, const QString& candidate);

    // A query prepared once for scoring many candidates; gives exactly the scores of `score`.
    class Query {
    public:
        explicit Query(const QString& text);

        std::optional<Score> score(QStringView candidate) const;

    private:
        // Grapheme clusters of a text in lower case, canonically composed, stored back to back.
        struct Clusters {
            QString text;
            std::vector<qsizetype> ends; // end offset of each cluster in `text`
            std::optional<std::string> ascii; // the same clusters when each is one ASCII character

            qsizetype count() const { return qsizetype(ends.size()); }
        };

        // The score when the candidate is plain ASCII (one character per code unit), else nothing.
        std::optional<std::optional<Score>> scoreAscii(QStringView candidate) const;
        std::optional<Score> scoreUnicode(QStringView candidate) const;

        Clusters m_walk;  // the query without any whitespace character
        Clusters m_whole; // the query trimmed of spaces and tabs at both ends
    };
};
