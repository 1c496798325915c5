#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Guesses whose API key a pasted text is, and which listed model to chat with once it works.
namespace KeyDetector {

// Ids of built-in providers that may own the key, most likely first; empty when the text
// cannot be a key (shorter than 20 characters or holding a space once trimmed).
QStringList candidates(const QString& pastedKey);

// The chat model to select among a provider's model ids: non-chat models (embeddings, speech,
// images...) are left out, then the provider's preferences are tried in order, each picking its
// shortest match; else the first chat model; none when there is no chat model.
std::optional<QString> preferredModel(const QStringList& modelIDs, const QString& providerID);

// Whether the text has the shape of the built-in provider's keys. A key is a secret of one
// vendor: it goes only to a provider whose shape it has.
bool matchesFormat(const QString& pastedKey, const QString& providerID);

// Whether the text begins with a prefix that only this built-in provider issues; a rejection
// by that provider is then final.
bool carriesOwnPrefix(const QString& pastedKey, const QString& providerID);

} // namespace KeyDetector
