#pragma once
// An intrusive doubly linked list of polymorphic nodes, held as a pointer to its first node. Nodes
// and payloads are made with new; the list functions destroy them.

class NodePayload {
 public:
  virtual ~NodePayload() = default;
};

class ListNode {
 public:
  ListNode() = default;
  virtual ~ListNode() = default;
  ListNode(const ListNode&) = delete;
  ListNode& operator=(const ListNode&) = delete;

  int value = 0;
  unsigned flags : 2 = 0;
  NodePayload* payload = nullptr;  // owned, may be null
  ListNode* next = nullptr;
  ListNode* prev = nullptr;
};

// Sets value and payload, and (a + b) mod 4 as the flags.
void InitNode(ListNode* node, int value, NodePayload* payload, int a, int b);
// The node becomes the head; returns it.
ListNode* PushFront(ListNode* head, ListNode* node);
// Unlinks and destroys the node (and its payload when asked); returns the new head.
ListNode* Unlink(ListNode* head, ListNode* node, bool deletePayload);
// Destroys every node reached from holder->next and clears that link; the holder stays.
void DeleteAll(ListNode* holder, bool deletePayload);
void DeletePayload(ListNode* node);
