#pragma once

// A singly linked list of pointers to items it does not own. New items go to the front, so a walk
// meets the newest item first. The list is not locked: its owner guards it.
template <typename T>
class KwPtrList
{
public:
    struct Node
    {
        T* item;
        Node* next;
    };

    constexpr KwPtrList() = default;
    KwPtrList(const KwPtrList&) = delete;
    KwPtrList& operator=(const KwPtrList&) = delete;
    // Frees the nodes; the items stay.
    ~KwPtrList() { RemoveAll(); }

    // Adds the item at the front.
    void Add(T* item) { first = new Node{item, first}; }

    // Unlinks and frees the first node that holds the item; nothing when none does.
    void Remove(const T* item)
    {
        for (Node** link = &first; *link; link = &(*link)->next) {
            if ((*link)->item != item) continue;
            Node* node = *link;
            *link = node->next;
            delete node;
            return;
        }
    }

    // Unlinks and frees every node; returns how many there were.
    int RemoveAll()
    {
        int count = 0;
        while (first) {
            Node* node = first;
            first = node->next;
            delete node;
            ++count;
        }
        return count;
    }

    bool IsEmpty() const { return first == nullptr; }
    const Node* First() const { return first; }

    // The first item, newest first, for which the predicate is true; null when none is.
    template <typename Predicate>
    T* Find(Predicate&& predicate) const
    {
        for (const Node* node = first; node; node = node->next)
            if (predicate(node->item)) return node->item;
        return nullptr;
    }

    // How many items the predicate is true for.
    template <typename Predicate>
    int CountIf(Predicate&& predicate) const
    {
        int count = 0;
        for (const Node* node = first; node; node = node->next)
            if (predicate(node->item)) ++count;
        return count;
    }

private:
    Node* first = nullptr;
};
