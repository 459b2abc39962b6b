/*
 * Loads the suggestion table on demand: the path constructor defers opening the module until
 * Functions() is first called, while the linked constructor starts with the table already at hand.
 * Functions() tries at most once and keeps either the table or the error.
 */
#include "imaging/suggestmodule.h"

#include <QLibrary>

TSuggestModule::TSuggestModule(const QString &path) : m_path(path) {}

TSuggestModule::TSuggestModule(const TSuggestFunctions &linked) : m_functions(&linked), m_tried(true) {}

const TSuggestFunctions *TSuggestModule::Functions()
{
    if (m_tried)
        return m_functions;
    // Set before trying, so a failed load returns null on later calls without retrying.
    m_tried = true;
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("the module vorb-suggest was not found beside the program");
        return nullptr;
    }
    // Never unloaded: maps and suggestions it made may outlive any owner.
    QLibrary module(m_path);
    using TEntry = const TSuggestFunctions *(*)();
    const auto entry = reinterpret_cast<TEntry>(module.resolve(VORB_SUGGEST_SYMBOL));
    if (!entry) {
        m_error = QStringLiteral("cannot load %1: %2").arg(m_path, module.errorString());
        return nullptr;
    }
    const TSuggestFunctions *table = entry();
    if (!table || table->Version != TSuggestFunctions::CurrentVersion) {
        m_error = QStringLiteral("%1 does not belong to this program").arg(m_path);
        return nullptr;
    }
    m_functions = table;
    return m_functions;
}
