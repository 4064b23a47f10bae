/*
 * Links nodes through their own prev and next fields; callers must keep the head that PushFront
 * and Unlink return.
 */
#include "services/NodeList.h"

void InitNode(ListNode* node, int value, NodePayload* payload, int a, int b) {
  if (!node) return;
  node->value = value;
  node->payload = payload;
  // The unsigned cast keeps negative sums in range: -1 gives 3.
  node->flags = static_cast<unsigned>(a + b) & 3u;
}

ListNode* PushFront(ListNode* head, ListNode* node) {
  if (!node) return head;
  node->prev = nullptr;
  node->next = head;
  if (head) head->prev = node;
  return node;
}

ListNode* Unlink(ListNode* head, ListNode* node, bool deletePayload) {
  if (!node) return head;
  if (node->prev) node->prev->next = node->next;
  if (node->next) node->next->prev = node->prev;
  if (head == node) head = node->next;
  // Without deletePayload the payload outlives the node, and the caller must already hold its
  // pointer.
  if (deletePayload) DeletePayload(node);
  delete node;
  return head;
}

void DeleteAll(ListNode* holder, bool deletePayload) {
  if (!holder) return;
  ListNode* n = holder->next;
  holder->next = nullptr;
  while (n) {
    // Read before the delete, which destroys the link.
    ListNode* next = n->next;
    if (deletePayload) DeletePayload(n);
    delete n;
    n = next;
  }
}

void DeletePayload(ListNode* node) {
  if (!node) return;
  delete node->payload;
  node->payload = nullptr;
}
