// PointsQuery: the one-at-a-time rule of the recovery points query. At most
// one "points" action runs; a request that arrives while one runs is
// remembered and asked once more when the answer is in, so the list never
// stays older than the last request. Holds no Qt objects and runs nothing:
// the model asks it what to do and does it.
#pragma once

class PointsQuery {
 public:
  // What a request leads to.
  enum class Step {
    clear,  // no connected drive: clear the points and their error
    wait,   // a query runs; it is asked once more when it ends
    ask,    // start the query now (the query is loading from here on)
  };

  // A request for the points. `haveDrive`: a connected drive is there to ask.
  // A request while a query runs is remembered even without a drive, so the
  // answer under way is followed by one more request.
  Step request(bool haveDrive);
  // The running query's answer is in. Returns whether to request again.
  bool answered();

  bool loading() const { return loading_; }

 private:
  bool loading_ = false;
  bool again_ = false;
};
