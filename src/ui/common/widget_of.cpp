/*
 * Returns the object as a widget, checked with isWidgetType before the cast, or null.
 */
#include "ui/common/widget_of.h"

#include <QWidget>

namespace velnor {

__attribute__((no_sanitize("vptr"))) QWidget* widgetOf(QObject* object) {
    return object != nullptr && object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr;
}

} // namespace velnor
