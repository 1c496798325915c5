/*
 * Turns a command into the message sent for a selection, supplies the built-in commands, and
 * carries commands to and from JSON. toJson() and fromJson() must agree on the seven key names,
 * because reading rejects an object in which one of them does not decode. Hashing covers the
 * fields that equality compares.
 */
#include "LauncherCore/AI/AICommand.h"

#include "LauncherCore/Storage/JSONCoding.h"

#include <QHashFunctions>

QString AICommand::message(const QString& selectedText) const
{
    // Concatenation leaves a "%1" in the prompt or the selection untouched. Prompt "Fix this."
    // with selection "teh" gives "Fix this.", a blank line, then "<text>", "teh" and "</text>" on
    // lines of their own.
    return prompt + QStringLiteral("\n\n<text>\n") + selectedText + QStringLiteral("\n</text>");
}

const QList<AICommand>& AICommand::defaults()
{
    // Built on the first call and then shared, so the returned reference stays valid for later
    // callers. Rows are filled by position: id, title, prompt, icon, providerID, model,
    // replacesSelection. Six of these are strings, so reordering the struct's fields would still
    // compile while moving values into the wrong ones. Only "fix" has the flag set.
    static const QList<AICommand> table {
        { "improve", "Improve Writing",
          "Improve the writing of the text below. Keep the meaning, tone and language. Reply with only the improved text.",
          "wand.and.stars", "", "", false },
        { "fix", "Fix Spelling and Grammar",
          "Fix spelling and grammar in the text below. Change nothing else. Reply with only the corrected text.",
          "checkmark.seal", "", "", true },
        { "shorter", "Make Shorter",
          "Make the text below about half as long, keeping the key points. Reply with only the new text.",
          "arrow.down.right.and.arrow.up.left", "", "", false },
        { "longer", "Make Longer",
          "Expand the text below with useful detail, keeping the tone. Reply with only the new text.",
          "arrow.up.left.and.arrow.down.right", "", "", false },
        { "friendly", "Change Tone to Friendly",
          "Rewrite the text below in a warm, friendly tone. Reply with only the rewritten text.",
          "face.smiling", "", "", false },
        { "professional", "Change Tone to Professional",
          "Rewrite the text below in a clear, professional tone. Reply with only the rewritten text.",
          "briefcase", "", "", false },
        { "summarize", "Summarize", "Summarize the text below in a few short bullet points.",
          "text.alignleft", "", "", false },
        { "explain", "Explain This",
          "Explain the text below simply, as if to a smart friend who is new to the topic.",
          "lightbulb", "", "", false },
        { "translate", "Translate to English",
          "Translate the text below to English. Reply with only the translation.",
          "character.bubble", "", "", false },
        { "reply", "Draft a Reply",
          "Write a short, friendly reply to the message below. Reply with only the reply.",
          "arrowshape.turn.up.left", "", "", false },
        { "code", "Explain Code", "Explain what this code does, step by step, and point out any bugs.",
          "chevron.left.forwardslash.chevron.right", "", "", false },
        { "bugs", "Find Bugs in Code",
          "Review the code below for bugs and edge cases. List each issue with a short fix.",
          "ladybug", "", "", false },
    };
    return table;
}

QJsonObject AICommand::toJson() const
{
    return {
        { "id", id },
        { "title", title },
        { "prompt", prompt },
        { "icon", icon },
        { "providerID", providerID },
        { "model", model },
        { "replacesSelection", replacesSelection },
    };
}

std::optional<AICommand> AICommand::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    // A missing key reaches the coder as an undefined JSON value, not as an empty string.
    const auto text = [&](const char* key) { return JsonCoder<QString>::decode(object.value(QLatin1String(key))); };
    const auto id = text("id");
    const auto title = text("title");
    const auto prompt = text("prompt");
    const auto icon = text("icon");
    const auto providerID = text("providerID");
    const auto model = text("model");
    const auto replacesSelection = JsonCoder<bool>::decode(object.value("replacesSelection"));
    // These tests ask whether a field decoded, not what it holds: an empty string or a false flag
    // passes. One field that fails rejects the whole command, so callers never get a half-filled
    // one.
    if (!id || !title || !prompt || !icon || !providerID || !model || !replacesSelection)
        return std::nullopt;
    // Positional again, so the order must follow the struct's declaration.
    return AICommand { *id, *title, *prompt, *icon, *providerID, *model, *replacesSelection };
}

size_t qHash(const AICommand& command, size_t seed)
{
    // Equal commands must hash alike, so hash nothing here that operator== ignores.
    return qHashMulti(seed, command.id, command.title, command.prompt, command.icon, command.providerID,
                      command.model, command.replacesSelection);
}
