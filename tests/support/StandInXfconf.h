#pragma once

#include <QString>

// The body of a stand-in for `xfconf-query -c CHANNEL -p PROPERTY [-n -t TYPE] [-s VALUE]`:
// Xfce's settings daemon cannot run in a test, so each value is kept in a file of `store`.
inline QString standInXfconfScript(const QString& store)
{
    return QString::fromUtf8(R"sh(store='%1'
channel=; property=; value=; set=
while [ $# -gt 0 ]; do
  case "$1" in
    -c) channel=$2; shift ;;
    -p) property=$2; shift ;;
    -s) value=$2; set=1; shift ;;
    -t) shift ;;
  esac
  shift
done
file="$store/$channel$(echo "$property" | tr / _)"
if [ -n "$set" ]; then printf '%s\n' "$value" > "$file"; exit 0; fi
[ -f "$file" ] || exit 1
cat "$file")sh")
        .arg(store);
}
