// The driver's intrusive owning list: every handle, diagnostic, protocol element, parameter and
// column object derives from ListElement and lives in at most one List, which deletes what it
// holds. One cursor per list supports one iteration at a time; ItemAt remembers the element it
// found last, which every change of positions forgets.
//
// Threads: none of its own. Each list is guarded by the lock of the object that owns it.
#pragma once

#include <cstdint>

namespace vrexdrv {

class List;

class ListElement {
  public:
    ListElement() = default;
    virtual ~ListElement() = default;
    ListElement(const ListElement&) = delete;
    ListElement& operator=(const ListElement&) = delete;

    List* TheList() const { return owner_; }
    ListElement* Previous() const { return previous_; }
    ListElement* NextElement() const { return next_; }

  private:
    friend class List;
    ListElement* previous_ = nullptr;
    ListElement* next_ = nullptr;
    List* owner_ = nullptr;
};

class List {
  public:
    List() = default;
    virtual ~List();
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    void Append(ListElement* element);
    void InsertBefore(ListElement* position, ListElement* element);
    // Unlinks and deletes; the element must be in this list.
    void Remove(ListElement* element);
    // Unlinks without deleting and hands the element back; the element must be in this list.
    ListElement* Unlink(ListElement* element);
    void Clear();
    // Forgets every element without deleting any.
    void Detach();

    ListElement* First();
    ListElement* Last();
    ListElement* Next();
    // The element at position n (from 0); a walk from the element found last when n is not before
    // it, so reading positions in ascending order (columns 1, 2, 3 ...) takes one step each.
    // Inline: SQLGetData asks for a column this way on every call.
    ListElement* ItemAt(int16_t n) {
        if (n < 0)
            return nullptr;
        ListElement* e = first_;
        int32_t i = 0;
        if (found_ != nullptr && n >= found_at_) {
            e = found_;
            i = found_at_;
        }
        for (; e && i < n; ++i)
            e = e->next_;
        if (e) {
            cursor_ = e;
            found_ = e;
            found_at_ = n;
        }
        return e;
    }

    int32_t Count() const { return count_; }
    ListElement* Cursor() const { return cursor_; }

  private:
    ListElement* first_ = nullptr;
    ListElement* last_ = nullptr;
    ListElement* cursor_ = nullptr;
    int32_t count_ = 0;
    // The element ItemAt found last and its position; forgotten when a position may have changed.
    ListElement* found_ = nullptr;
    int32_t found_at_ = 0;
};

// A list of one item class: the same operations, typed.
template <class T> class TypedList : public List {
  public:
    T* First() { return static_cast<T*>(List::First()); }
    T* Last() { return static_cast<T*>(List::Last()); }
    T* Next() { return static_cast<T*>(List::Next()); }
    T* ItemAt(int16_t n) { return static_cast<T*>(List::ItemAt(n)); }
};

} // namespace vrexdrv
