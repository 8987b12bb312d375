// The server's intrusive owning list: every protocol object that lives in a list (elements,
// statements, error records, cursor rows, column descriptors) derives from XListElement, carries its
// own links and a process-unique list id, and is deleted by the list that holds it.
//
// Threads: process-wide and unlocked (the id counter included): a client-handler process runs one
// session on one thread.
#pragma once

#include <cstdint>
#include <memory>

class XList;

class XListElement {
  public:
    XListElement();
    virtual ~XListElement() = default;
    XListElement(const XListElement&) = delete;
    XListElement& operator=(const XListElement&) = delete;

    uint32_t ListId() const { return listId_; }
    XList* Owner() const { return owner_; }

  private:
    friend class XList;
    XListElement* prev_ = nullptr;
    XListElement* next_ = nullptr;
    XList* owner_ = nullptr;
    uint32_t listId_;
};

// The id counter: the next element takes counter + 1, and 1 again after wrap-around, never 0.
// Tests set the counter to reach the wrap-around.
void XListSetIdCounter(uint32_t value);

// The list owns its items: Remove, RemoveLast, Clear and the destructor delete them; Detach only
// forgets them. The cursor is the item the last traversal returned; every operation keeps first,
// last, count and links consistent.
class XList {
  public:
    XList() = default;
    virtual ~XList() { Clear(); }
    XList(const XList&) = delete;
    XList& operator=(const XList&) = delete;

    // Links the item at the end and makes it the cursor.
    void Append(std::unique_ptr<XListElement> item);
    // Unlinks and deletes an item of this list; the cursor becomes none.
    void Remove(XListElement* item);
    // Unlinks and deletes the last item (the list must not be empty).
    void RemoveLast();
    void Clear();
    // Forgets every item without deleting it: another owner keeps them.
    void Detach();

    // Inline: the fetch replies walk their lists once per value sent.
    XListElement* First() { return cursor_ = first_; }
    XListElement* Last() { return cursor_ = last_; }
    // The item after the cursor (made the cursor); none at the end or without a cursor.
    XListElement* Next() { return cursor_ = cursor_ ? cursor_->next_ : nullptr; }
    // The item with the id (made the cursor); none when absent, the cursor then unchanged.
    XListElement* Find(uint32_t listId);
    uint32_t ListSize() const { return count_; }
    // Calls visit(item) for every item in order; the cursor stays where it was (a caller may be in
    // the middle of its own traversal).
    template <class F> void ForEach(F visit) {
        for (XListElement* item = first_; item; item = item->next_)
            visit(item);
    }

  private:
    void Unlink(XListElement* item);

    XListElement* first_ = nullptr;
    XListElement* last_ = nullptr;
    XListElement* cursor_ = nullptr;
    uint32_t count_ = 0;
};

// A list of one item class: the same list with its items handed out as T.
template <class T> class TypedXList : public XList {
  public:
    void Append(std::unique_ptr<T> item) { XList::Append(std::move(item)); }
    T* First() { return static_cast<T*>(XList::First()); }
    T* Last() { return static_cast<T*>(XList::Last()); }
    T* Next() { return static_cast<T*>(XList::Next()); }
    T* Find(uint32_t listId) { return static_cast<T*>(XList::Find(listId)); }
    template <class F> void ForEach(F visit) {
        XList::ForEach([&](XListElement* item) { visit(static_cast<T*>(item)); });
    }
};
