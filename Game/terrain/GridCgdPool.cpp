// The pool of per-cluster geometry cache records: a free list and a used list.
#include "services/CLogManager.h"
#include "terrain/Grid.h"

// Takes a free record first, then a used one whose countdown has run out, and allocates only when
// neither exists. The cluster must not already hold a record. The contents are not reset, so the
// caller has to mark the cells dirty.
GridCgd* Grid::acquire_cgd(GridCluster* cluster) {
  GridCgd* r = cgd_free_;
  if (r) {
    cgd_free_ = r->next;
  } else {
    for (GridCgd** p = &cgd_used_; *p; p = &(*p)->next)
      if ((*p)->countdown == 0) {
        r = *p;
        // The former owner must lose its pointer, or two clusters would write to one record. The
        // record keeps its place in the used list.
        if (r->owner) r->owner->cgd = nullptr;
        r->owner = cluster;
        r->countdown = 1;
        cluster->cgd = r;
        return r;
      }
    r = new GridCgd();
  }
  r->owner = cluster;
  r->countdown = 1;
  r->next = cgd_used_;
  cgd_used_ = r;
  cluster->cgd = r;
  return r;
}

// A record at 0 still serves its owner; it has merely become available to acquire_cgd().
void Grid::age_cgd() {
  for (GridCgd* r = cgd_used_; r; r = r->next)
    if (r->countdown > 0) --r->countdown;
}

void Grid::touch_cgd(GridCluster* cluster, int countdown) {
  if (cluster && cluster->cgd) cluster->cgd->countdown = countdown;
}

void Grid::release_cgd(GridCluster* cluster) {
  if (!cluster || !cluster->cgd) return;
  GridCgd* r = cluster->cgd;
  for (GridCgd** p = &cgd_used_; *p; p = &(*p)->next)
    if (*p == r) {
      *p = r->next;
      break;
    }
  r->owner = nullptr;
  r->next = cgd_free_;
  cgd_free_ = r;
  cluster->cgd = nullptr;
}

void Grid::destroy_cgd() {
  int n = 0;
  for (GridCgd** list : {&cgd_free_, &cgd_used_})
    while (*list) {
      GridCgd* next = (*list)->next;
      if ((*list)->owner) (*list)->owner->cgd = nullptr;
      delete *list;
      *list = next;
      ++n;
    }
  LogGeneral("Grid::destroy_cgd: %d items used\n", n);
}
