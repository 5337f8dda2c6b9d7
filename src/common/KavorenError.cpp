/*
 * Carries an error's message id, arguments and detail, and turns foreign exceptions into that
 * form. The exception_ptr overload rethrows to learn the type and hands what derives from
 * std::exception to the other overload.
 */
#include "common/KavorenError.h"

#include "common/StringIds.h"

#include <cstdlib>
#include <cxxabi.h>

EKavorenError::EKavorenError(uint16_t messageId, const MessageArgs& args, const QString& detail)
    : std::runtime_error(detail.toStdString()), m_messageId(messageId), m_args(args)
{
}

QString EKavorenError::UserText() const
{
    return FormatMessageText(GetString(m_messageId), m_args, m_messageId);
}

EKavorenError AsKavorenError(const std::exception& e)
{
    // Returned by value, a derived error is cut down to its base: id, arguments and detail
    // survive, its own type does not.
    if (const auto* own = dynamic_cast<const EKavorenError*>(&e))
        return *own;
    return EKavorenError(sidErrorInProcessing, {},
                         TypeNameOf(typeid(e)) + QLatin1String(": ") + QString::fromUtf8(e.what()));
}

EKavorenError AsKavorenError(const std::exception_ptr& error)
{
    if (!error)
        return EKavorenError(sidErrorInProcessing, {}, QStringLiteral("no exception"));
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return AsKavorenError(e);
    } catch (...) {
        return EKavorenError(sidErrorInProcessing, {}, QStringLiteral("unknown exception"));
    }
}

QString TypeNameOf(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled : type.name());
    // The demangler allocates its result with malloc, hence free, which also accepts null after a
    // failure.
    std::free(demangled);
    return name;
}
