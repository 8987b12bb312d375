// The owning list: linking, unlinking and the one cursor.
#include "driver/base/list.h"

#include <cassert>

namespace vrexdrv {

// Keeps elements in a doubly linked chain whose links live in the elements themselves, so linking
// and unlinking allocate nothing and take constant time. Changes to the chain also move or drop
// the cursor that First, Last and Next share, so editing a list affects an iteration in progress.
List::~List() {
    Clear();
}

void List::Append(ListElement* element) {
    element->previous_ = last_;
    element->next_ = nullptr;
    element->owner_ = this;
    if (last_)
        last_->next_ = element;
    else
        first_ = element;
    last_ = element;
    ++count_;
    // found_ can stay: adding at the end shifts no earlier position.
    cursor_ = element;
}

void List::InsertBefore(ListElement* position, ListElement* element) {
    element->previous_ = position->previous_;
    element->next_ = position;
    element->owner_ = this;
    if (position->previous_)
        position->previous_->next_ = element;
    else
        first_ = element;
    position->previous_ = element;
    ++count_;
    cursor_ = position;
    found_ = nullptr;
}

ListElement* List::Unlink(ListElement* item) {
    assert(item->TheList() == this);
    if (item->previous_)
        item->previous_->next_ = item->next_;
    else
        first_ = item->next_;
    if (item->next_)
        item->next_->previous_ = item->previous_;
    else
        last_ = item->previous_;
    // Unlinking the cursor's element ends the iteration: Next then returns null until the cursor
    // is set again.
    if (cursor_ == item)
        cursor_ = nullptr;
    found_ = nullptr;
    --count_;
    item->previous_ = item->next_ = nullptr;
    item->owner_ = nullptr;
    return item;
}

void List::Remove(ListElement* element) {
    delete Unlink(element);
}

void List::Clear() {
    ListElement* e = first_;
    while (e) {
        // The link is read first because the delete destroys it.
        ListElement* next = e->next_;
        delete e;
        e = next;
    }
    Detach();
}

void List::Detach() {
    first_ = last_ = cursor_ = found_ = nullptr;
    count_ = 0;
}

ListElement* List::First() {
    cursor_ = first_;
    return cursor_;
}

ListElement* List::Last() {
    cursor_ = last_;
    return cursor_;
}

ListElement* List::Next() {
    if (!cursor_)
        return nullptr;
    cursor_ = cursor_->next_;
    return cursor_;
}

} // namespace vrexdrv
