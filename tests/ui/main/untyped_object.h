#pragma once

// An object as the web view's own items are built: a QObject whose class carries no type information (compiled
// without RTTI). Application-wide event filters see such objects; the sanitizer build checks every member call
// on them against their type and stops the program. Made and deleted where no such check is compiled in.

#include <QObject>

#include <memory>

struct UntypedObjectDeleter {
    void operator()(QObject* object) const;
};
using UntypedObject = std::unique_ptr<QObject, UntypedObjectDeleter>;

UntypedObject makeUntypedObject();
