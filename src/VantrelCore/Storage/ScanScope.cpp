/*
 * Turns the arguments for a scan's scope into its stored root, display name and volume identifier,
 * filling in a name and an identifier where none is given, and hashes the three fields that
 * equality compares.
 */
#include "VantrelCore/Storage/ScanScope.h"

#include "VantrelCore/Storage/StoragePath.h"

#include <QHashFunctions>

ScanScope::ScanScope(const QString& givenRoot, std::optional<QString> givenName, std::optional<QString> givenVolume)
    : root(StoragePath::standardized(givenRoot))
{
    if (givenName) {
        displayName = *givenName;
    } else {
        // The last component of "/" is "/" itself; only a root without components has none.
        const QString last = root == u"/" ? root : StoragePath::lastComponent(root);
        displayName = last.isEmpty() || last == u"." ? computerName() : last;
    }
    // The fallback is the root as given, not the standardized one: "/a/" gives the root "/a" but
    // the identifier "/a/".
    volumeIdentifier = givenVolume ? *givenVolume : givenRoot;
}

size_t qHash(const ScanScope& scope, size_t seed)
{
    return qHashMulti(seed, scope.root, scope.displayName, scope.volumeIdentifier);
}
