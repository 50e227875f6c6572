/*
 * Keeps three singly linked lists of one Node type. Any thread takes a node from the free list,
 * fills it with a request and pushes it onto the pending list. The render thread's ApplyPending
 * drains the pending list in arrival order, links add nodes into the active list and returns every
 * spent node to the free list in one push. Call and ActiveCount only walk the active list. Nodes
 * are recycled, not deleted, until the destructor frees all three lists.
 */
#include "AURenderNotifications.h"

AURenderNotifications::~AURenderNotifications()
{
    FreeChain(mActive);
    // The exchanges detach the shared lists so each node is deleted exactly once, whatever the
    // lists hold.
    FreeChain(mPending.exchange(nullptr));
    FreeChain(mFree.exchange(nullptr));
}

void AURenderNotifications::FreeChain(Node* node)
{
    while (node != nullptr)
    {
        // The successor is read before the delete, since the node's memory is gone afterwards.
        Node* next = node->next;
        delete node;
        node = next;
    }
}

void AURenderNotifications::PushChain(std::atomic<Node*>& list, Node* first, Node* last)
{
    // The relaxed load only seeds the loop; a failed compare_exchange_weak reloads head and the
    // tail is relinked to it. The release on success publishes the nodes' fields to the acquiring
    // exchange in ApplyPending or TakeFreeNode.
    Node* head = list.load(std::memory_order_relaxed);
    do
        last->next = head;
    while (!list.compare_exchange_weak(head, first, std::memory_order_release,
                                       std::memory_order_relaxed));
}

// Detaching the whole free list gives this thread sole ownership of it, so a
// node is never read while another thread may take it (no ABA).
AURenderNotifications::Node* AURenderNotifications::TakeFreeNode()
{
    Node* chain = mFree.exchange(nullptr, std::memory_order_acquire);
    if (chain == nullptr)
        return new Node;
    // The first node is kept and the rest is pushed back whole, so later requests can still reuse
    // freed nodes; a caller that finds the list empty allocates instead.
    Node* rest = chain->next;
    if (rest != nullptr)
    {
        Node* last = rest;
        while (last->next != nullptr)
            last = last->next;
        PushChain(mFree, rest, last);
    }
    chain->next = nullptr;
    return chain;
}

void AURenderNotifications::Request(RequestKind kind, AURenderCallback proc, void* refCon)
{
    Node* node = TakeFreeNode();
    node->kind = kind;
    node->proc = proc;
    node->refCon = refCon;
    // A single-node chain: first and last are the same node.
    PushChain(mPending, node, node);
}

void AURenderNotifications::ApplyPending()
{
    Node* pending = mPending.exchange(nullptr, std::memory_order_acquire);
    if (pending == nullptr)
        return;

    // The pending list is newest first; reverse it into arrival order.
    Node* ordered = nullptr;
    while (pending != nullptr)
    {
        Node* next = pending->next;
        pending->next = ordered;
        ordered = pending;
        pending = next;
    }

    // Freed nodes are gathered into one chain so the free list takes a single compare-and-swap per
    // update, however many nodes were released.
    Node* freedFirst = nullptr;
    Node* freedLast = nullptr;
    const auto release = [&](Node* node)
    {
        node->next = freedFirst;
        freedFirst = node;
        if (freedLast == nullptr)
            freedLast = node;
    };

    while (ordered != nullptr)
    {
        Node* request = ordered;
        ordered = ordered->next;
        request->next = nullptr;
        switch (request->kind)
        {
        case kAdd:
        {
            // The walk ends with link at the tail's next pointer, so a new callback is appended
            // and the active list keeps registration order. The same (proc, refCon) pair added
            // twice is kept once and the duplicate request node is recycled.
            Node** link = &mActive;
            bool present = false;
            for (; *link != nullptr; link = &(*link)->next)
                present = present ||
                          ((*link)->proc == request->proc && (*link)->refCon == request->refCon);
            if (present)
                release(request);
            else
                *link = request; // the request node joins the active list
            break;
        }
        case kRemove:
            // Only the first matching entry is unlinked; a remove with no match changes nothing.
            for (Node** link = &mActive; *link != nullptr; link = &(*link)->next)
            {
                Node* active = *link;
                if (active->proc == request->proc && active->refCon == request->refCon)
                {
                    *link = active->next;
                    release(active);
                    break;
                }
            }
            // The request node itself is always recycled, matched or not.
            release(request);
            break;
        case kClear:
            while (mActive != nullptr)
            {
                Node* active = mActive;
                mActive = active->next;
                release(active);
            }
            release(request);
            break;
        }
    }
    if (freedFirst != nullptr)
        PushChain(mFree, freedFirst, freedLast);
}

void AURenderNotifications::Call(AudioUnitRenderActionFlags flags, const AudioTimeStamp& timeStamp,
                                 UInt32 bus, UInt32 frames, AudioBufferList* data) const
{
    for (const Node* node = mActive; node != nullptr; node = node->next)
    {
        // Each callback gets its own copy of the flags, so one callback's changes never reach the
        // next one.
        AudioUnitRenderActionFlags localFlags = flags;
        node->proc(node->refCon, &localFlags, &timeStamp, bus, frames, data);
    }
}

UInt32 AURenderNotifications::ActiveCount() const
{
    UInt32 count = 0;
    for (const Node* node = mActive; node != nullptr; node = node->next)
        ++count;
    return count;
}
