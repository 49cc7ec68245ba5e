#pragma once

class QObject;
class QWidget;

namespace velnor {

// The widget `object` is, or null, for filters on the whole application. They see every object, the web view's
// own items among them, whose classes are built without type information: the sanitizer build cannot check a
// call on those, and stops the program when it tries. Nothing else about such an object is asked.
QWidget* widgetOf(QObject* object);

} // namespace velnor
