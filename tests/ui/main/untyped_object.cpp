/*
 * Makes a plain QObject subclass and hands it out in a unique_ptr whose deleter, defined here,
 * deletes it in this file.
 */
#include "untyped_object.h"

namespace {

class ObjectWithoutType : public QObject {
public:
    ~ObjectWithoutType() override = default;
};

} // namespace

void UntypedObjectDeleter::operator()(QObject* object) const {
    delete object;
}

UntypedObject makeUntypedObject() {
    return UntypedObject(new ObjectWithoutType);
}
