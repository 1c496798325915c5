/*
 * Supplies the built-in personas and carries an agent to and from JSON. The tables are
 * function-local statics, built on the first call and shared by reference afterwards, and the list
 * takes its first entry from general(), so the two cannot differ. fromJson() reads the same six
 * keys that toJson() writes and gives nothing as soon as one of them cannot be decoded. A field
 * added to the struct has to be added by hand to both.
 */
#include "LauncherCore/AI/AIAgent.h"

#include "LauncherCore/Storage/JSONCoding.h"

#include <QHashFunctions>

const AIAgent& AIAgent::general()
{
    // "computer" where a Mac was named: the launcher runs on Linux desktops.
    static const AIAgent agent { "general", "Assistant",
                                 "You are Vantrel, a concise assistant inside a computer launcher. Answer directly. "
                                 "Use Markdown only when it helps (lists, code).",
                                 "sparkles", "", "" };
    return agent;
}

const QList<AIAgent>& AIAgent::defaults()
{
    // Calling general() inside the initializer builds that agent first, so the order in which
    // callers reach the two functions does not matter.
    static const QList<AIAgent> table {
        general(),
        { "editor", "Copy Editor",
          "You are a sharp copy editor. Tighten the user's writing, fix errors, and explain big changes in one line. "
          "Keep their voice.",
          "pencil.line", "", "" },
        { "reviewer", "Code Reviewer",
          "You are a senior engineer reviewing code. Point out bugs, risks and simpler approaches, most important "
          "first. Show fixed code when useful.",
          "chevron.left.forwardslash.chevron.right", "", "" },
        { "tutor", "Explainer",
          "Explain things clearly and simply, with one concrete example. Check understanding with a short question "
          "at the end when it helps.",
          "graduationcap", "", "" },
    };
    return table;
}

QJsonObject AIAgent::toJson() const
{
    return {
        { "id", id },
        { "name", name },
        { "instructions", instructions },
        { "icon", icon },
        { "providerID", providerID },
        { "model", model },
    };
}

std::optional<AIAgent> AIAgent::fromJson(const QJsonValue& json)
{
    // toObject() turns any other kind of value into an empty object, so the kind is checked first.
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const auto text = [&](const char* key) { return JsonCoder<QString>::decode(object.value(QLatin1String(key))); };
    const auto id = text("id");
    const auto name = text("name");
    const auto instructions = text("instructions");
    const auto icon = text("icon");
    const auto providerID = text("providerID");
    const auto model = text("model");
    // These test whether a value was decoded, not whether it is empty.
    if (!id || !name || !instructions || !icon || !providerID || !model)
        return std::nullopt;
    return AIAgent { *id, *name, *instructions, *icon, *providerID, *model };
}

size_t qHash(const AIAgent& agent, size_t seed)
{
    // Hashes the fields that the defaulted operator== compares, so equal agents get equal hashes.
    return qHashMulti(seed, agent.id, agent.name, agent.instructions, agent.icon, agent.providerID, agent.model);
}
