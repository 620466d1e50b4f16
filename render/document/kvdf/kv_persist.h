// The persistence protocol between the KvDF container and the objects it
// stores. Every element of a layout document derives from KvPersistClass;
// the container writes an element by letting it write its properties through
// the value writes, and reads one by handing it one property at a time.
#pragma once

#include <cstdint>

namespace KelvSdf {

class KvSdf;
class KvSdfPropTable;
class KvSdfProperty;

class KvPersistClass {
public:
    virtual ~KvPersistClass() = default;

    // Reads the value of the property with the element's `key`; `type` is the
    // type byte the container has just read (kTypeDefault: the file has no
    // value and `converter` gives the writer's default). False for a key the
    // element does not know: the container then skips the value.
    virtual bool ReadProperty(KvSdf& sdf, int32_t key, int type, KvSdfProperty* converter)
    {
        (void)sdf, (void)key, (void)type, (void)converter;
        return false;
    }
    // Writes every property through the value writes of `sdf`, registering
    // each in `table`; `flag` is passed on to the children.
    virtual bool WriteProperties(KvSdfPropTable& table, KvSdf& sdf, int32_t flag)
    {
        (void)table, (void)sdf, (void)flag;
        return true;
    }
    // The class name under which the element's objects are stored (null: the
    // element is not stored) and the element class's fixed positive number.
    virtual const char* GetClassName() const { return nullptr; }
    virtual int32_t GetClassNumber() const { return 0; }
    // With `enumeration` clear: the element's key for a property name (0:
    // unknown; negative: use the file's own number). With it set: the
    // element's value for an enumeration item name.
    virtual int32_t GetPropertyNumber(const char* name, bool enumeration)
    {
        (void)name, (void)enumeration;
        return 0;
    }
    // The child factory key for a child class name (0: no such child).
    virtual int32_t GetChildClassNumber(const char* className)
    {
        (void)className;
        return 0;
    }
    // Creates a child of that kind, appends it to this element (which owns it)
    // and passes it out.
    virtual bool CreateChildByClassNumber(int32_t key, KvPersistClass*& child)
    {
        (void)key;
        child = nullptr;
        return false;
    }
    // Called after a child's properties were read.
    virtual void Reserved(KvPersistClass* child) { (void)child; }
};

} // namespace KelvSdf
