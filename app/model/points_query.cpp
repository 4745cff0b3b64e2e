#include "points_query.h"

PointsQuery::Step PointsQuery::request(bool haveDrive) {
  // The answer under way may have been read before the change the caller
  // knows of (a prune, a new point, another drive).
  if (loading_) again_ = true;
  if (!haveDrive) return Step::clear;
  if (loading_) return Step::wait;
  loading_ = true;
  return Step::ask;
}

bool PointsQuery::answered() {
  loading_ = false;
  const bool again = again_;
  again_ = false;
  return again;
}
