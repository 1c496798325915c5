/*
 * Runs a callable and, when a std::exception escapes it, returns the demangled dynamic type and
 * the message as one string; a normal return gives nullopt.
 */
#include "LauncherCore/Support/VTCatchException.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace {

QString demangledName(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so free has to release it.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}

} // namespace

std::optional<QString> VTCatchException(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& exception) {
        return demangledName(typeid(exception)) + QStringLiteral(": ") + QString::fromUtf8(exception.what());
    }
    return std::nullopt;
}
