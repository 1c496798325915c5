#pragma once

class QQmlEngine;
class QQuickView;

// The developer render of the dictation pill: listening quietly, listening loudly and
// transcribing, stacked. The window owns its models; the caller owns the window.
namespace DictationPillPreview {

QQuickView* create(QQmlEngine* engine);

} // namespace DictationPillPreview
