// The intrusive list and the list-id counter (see xlist.h).
#include "server/proto/xlist.h"

#include <cassert>

namespace {
uint32_t g_idCounter = 0;
} // namespace

XListElement::XListElement() {
    // Testing after the increment skips zero: with the counter at 0xFFFFFFFF the sum wraps to 0
    // and the element gets id 1.
    if (++g_idCounter == 0)
        g_idCounter = 1;
    listId_ = g_idCounter;
}

void XListSetIdCounter(uint32_t value) {
    g_idCounter = value;
}

// Overwrites both links and the owner without unlinking the item from another list, so an item may
// come here only when new or after its former list was detached.
void XList::Append(std::unique_ptr<XListElement> owned) {
    XListElement* item = owned.release();
    item->prev_ = last_;
    item->next_ = nullptr;
    item->owner_ = this;
    if (last_)
        last_->next_ = item;
    else
        first_ = item;
    last_ = item;
    cursor_ = item;
    ++count_;
}

void XList::Unlink(XListElement* item) {
    if (item->prev_)
        item->prev_->next_ = item->next_;
    else
        first_ = item->next_;
    if (item->next_)
        item->next_->prev_ = item->prev_;
    else
        last_ = item->prev_;
    // A cursor on another item survives here, so RemoveLast keeps it while Remove clears it in
    // every case.
    if (cursor_ == item)
        cursor_ = nullptr;
    item->prev_ = item->next_ = nullptr;
    item->owner_ = nullptr;
    --count_;
}

void XList::Remove(XListElement* item) {
    assert(item && item->owner_ == this);
    Unlink(item);
    cursor_ = nullptr;
    delete item;
}

void XList::RemoveLast() {
    assert(last_);
    XListElement* item = last_;
    Unlink(item);
    delete item;
}

void XList::Clear() {
    XListElement* item = first_;
    while (item) {
        // The link is read before the delete, because it lives inside the item.
        XListElement* next = item->next_;
        delete item;
        item = next;
    }
    first_ = last_ = cursor_ = nullptr;
    count_ = 0;
}

// The items keep their old links and owner pointer; only the list's own fields are reset.
void XList::Detach() {
    first_ = last_ = cursor_ = nullptr;
    count_ = 0;
}

XListElement* XList::Find(uint32_t listId) {
    for (XListElement* item = first_; item; item = item->next_)
        if (item->listId_ == listId) {
            cursor_ = item;
            return item;
        }
    return nullptr;
}
