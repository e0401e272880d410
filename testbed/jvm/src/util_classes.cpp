// java.util and java.awt of the stand-in: Vector, Date, Calendar,
// GregorianCalendar and Rectangle.
#include <cstdio>

#include "calendar.h"
#include "vm_impl.h"

namespace testjvm {

namespace {

// Bodies of void methods must still return a jvalue, and callers of a void method have no use for
// its content.
jvalue nothing() { return jvalue{}; }

// Adds an instance method whose body gets the receiver and the arguments in descriptor order; the
// static variant below differs in the flag it passes.
void method(Impl& vm, Class* c, std::string_view name, std::string_view desc, NativeBody body) {
    vm.addMethod(*c, name, desc, false, std::move(body));
}
void staticMethod(Impl& vm, Class* c, std::string_view name, std::string_view desc, NativeBody body) {
    vm.addMethod(*c, name, desc, true, std::move(body));
}

// --- Vector: an Object[] elementData and a count, growing by doubling (or by
// capacityIncrement when it is positive), as java.util.Vector does.
Object* vectorData(Impl& vm, Object* v) { return O(vm.fieldValue(v, vm.fVectorData)); }
// The number of slots in use. It must not exceed the array's length; slots from the count onwards
// are spare capacity and not part of the Vector's contents.
std::size_t vectorCount(Impl& vm, Object* v) { return static_cast<std::size_t>(vm.fieldValue(v, vm.fVectorCount).i); }

// Gives the Vector a new empty array and a zero count, so it has to run before any other helper
// touches the object. An increment of 0 or less selects doubling in vectorAppend.
void initVector(Impl& vm, Object* v, std::size_t capacity, jint increment) {
    vm.setFieldValue(v, vm.fVectorData, J(vm.newObjectArray(vm.cObject, capacity)));
    vm.setFieldValue(v, vm.fVectorCount, JI(0));
    vm.setFieldValue(v, vm.fVectorIncrement, JI(increment));
}

// Growth replaces the backing array, so an elementData pointer taken before this call may refer to
// the old array afterwards. A null element is stored and counted like another.
void vectorAppend(Impl& vm, Object* v, Object* element) {
    Object* data = vectorData(vm, v);
    std::size_t n = vectorCount(vm, v);
    // The array is full exactly when the count equals its length. With length 10 it grows to 20 by
    // doubling, or to 13 with an increment of 3.
    if (n == data->length) {
        jint inc = vm.fieldValue(v, vm.fVectorIncrement).i;
        std::size_t grown = data->length + (inc > 0 ? static_cast<std::size_t>(inc) : data->length);
        // Doubling a zero-length array leaves it at zero, so a Vector made with capacity 0 needs
        // this to reach 1 on its first append.
        if (grown < n + 1) grown = n + 1;
        Object* bigger = vm.newObjectArray(vm.cObject, grown);
        std::copy(data->elements.begin(), data->elements.end(), bigger->elements.begin());
        vm.setFieldValue(v, vm.fVectorData, J(bigger));
        // The store below must go to the new array; the old one is full, and the Vector no longer
        // refers to it.
        data = bigger;
    }
    data->elements[n] = element;
    vm.setFieldValue(v, vm.fVectorCount, JI(static_cast<jint>(n + 1)));
}

// Checks against the element count, not the capacity. On failure it raises the Java exception and
// returns false, and the caller must then leave without touching the array.
bool vectorIndexOk(Impl& vm, ThreadState& ts, Object* v, jint index, bool getStyle) {
    std::size_t n = vectorCount(vm, v);
    if (index < 0 || static_cast<std::size_t>(index) >= n) {
        // Java words the error differently for get and elementAt. For index 5 in a Vector of 3,
        // get reports "Array index out of range: 5" and elementAt reports "5 >= 3". The next line
        // replaces both texts when the index is negative.
        std::string msg = getStyle ? "Array index out of range: " + std::to_string(index)
                                   : std::to_string(index) + " >= " + std::to_string(n);
        if (index < 0) msg = "Index " + std::to_string(index) + " out of bounds for length " + std::to_string(n);
        vm.throwNew(ts, "java/lang/ArrayIndexOutOfBoundsException", msg);
        return false;
    }
    return true;
}

// --- Date: the instant in field fastTime, as java.util.Date keeps it.

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Indexed from 0, while CalendarFields counts months from 1, hence the - 1 in dateText. The
// weekday table needs the same step, since dayOfWeek gives 1 for Sunday.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Java's Date.toString layout, with the zone name before the year: "Thu Jan 01 00:00:00 UTC 1970".
// The offset is looked up for this instant, so summer dates show summer time.
std::string dateText(const TimeZone& zone, int64_t t) {
    int64_t local = t + zone.offsetAt(t);
    CalendarFields f = cal::fieldsOfLocal(local);
    // floorDiv rounds towards the past, so one millisecond before the local epoch falls on day -1,
    // a Wednesday. Ordinary division would round to day 0 and name the wrong weekday.
    int dow = cal::dayOfWeek(cal::floorDiv(local, cal::kMillisPerDay));
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d %s %d", kDays[dow - 1], kMonths[f.month - 1], f.day,
                  f.hour, f.minute, f.second,
                  (zone.inDaylightTime(t) ? zone.daylightName : zone.standardName).c_str(), f.year);
    return buf;
}

// --- Calendar fields, numbered as java.util.Calendar numbers them.
enum CalField {
    // The position of each name is its number and its index into fields and stamp, and Java code
    // passes these numbers in, so the order is fixed. They run from ERA at 0 to DST_OFFSET at 16,
    // which makes FIELD_COUNT 17.
    ERA, YEAR, MONTH, WEEK_OF_YEAR, WEEK_OF_MONTH, DATE, DAY_OF_YEAR, DAY_OF_WEEK, DAY_OF_WEEK_IN_MONTH, AM_PM, HOUR,
    HOUR_OF_DAY, MINUTE, SECOND, MILLISECOND, ZONE_OFFSET, DST_OFFSET, FIELD_COUNT
};
// The stamp of a field that was derived from the time. A stamp of 0 means unset, and setField
// hands out rising numbers, so computeTime can tell which of several conflicting fields was set
// last.
constexpr int32_t kComputed = 1;

// Derives all the fields from st.time and marks the state consistent. It is the counterpart of
// computeTime, which ends by calling it, and it overwrites whatever values the fields held.
void computeFields(Impl& vm, CalendarState& st) {
    const TimeZone& zone = vm.options.timeZone;
    int32_t offset = zone.offsetAt(st.time);
    // The fields describe wall-clock time, so the split into day and time of day is done on the
    // shifted value, with floorDiv keeping times before 1970 on the right day.
    int64_t local = st.time + offset;
    int64_t day = cal::floorDiv(local, cal::kMillisPerDay);
    CalendarFields f = cal::fieldsOfLocal(local);
    int32_t* x = st.fields;
    x[ERA] = f.year > 0 ? 1 : 0;
    // Years are counted without a gap inside this code, while Java shows an era and a positive
    // year. Year 0 becomes 1 BC and year -1 becomes 2 BC.
    x[YEAR] = f.year > 0 ? f.year : 1 - f.year;
    x[MONTH] = f.month - 1;
    x[DATE] = f.day;
    x[DAY_OF_YEAR] = cal::dayOfYear(day);
    x[DAY_OF_WEEK] = cal::dayOfWeek(day);
    // Counts which occurrence of its weekday this is within the month: the 7th is still a first
    // one, the 8th a second, and the 15th gives 14 / 7 + 1 = 3.
    x[DAY_OF_WEEK_IN_MONTH] = (f.day - 1) / 7 + 1;
    x[AM_PM] = f.hour >= 12 ? 1 : 0;
    // HOUR runs from 0 to 11, so midnight and noon are both 0 and AM_PM tells them apart.
    x[HOUR] = f.hour % 12;
    x[HOUR_OF_DAY] = f.hour;
    x[MINUTE] = f.minute;
    x[SECOND] = f.second;
    x[MILLISECOND] = f.millisecond;
    x[ZONE_OFFSET] = zone.rawOffsetMillis;
    // The part of the offset beyond the zone's raw one, so the two offset fields add up to the
    // offset in force.
    x[DST_OFFSET] = offset - zone.rawOffsetMillis;
    // Weeks start on Sunday and the first week of a year or month is the one
    // holding its first day (the defaults of an English locale).
    int firstOfMonthDow = cal::dayOfWeek(day - (f.day - 1));
    // Shifts the day by the weekday of the 1st, so that weeks break on Sundays. If the 1st is a
    // Wednesday (4), the 4th gives (3 + 3) / 7 + 1 = 1 and Sunday the 5th gives (4 + 3) / 7 + 1 =
    // 2.
    x[WEEK_OF_MONTH] = (f.day - 1 + firstOfMonthDow - 1) / 7 + 1;
    int64_t nextYearStart = cal::dayFromFields(f.year + 1, 0, 1);
    int64_t weekStart = day - (x[DAY_OF_WEEK] - 1);
    // A week that reaches into the next year is that year's first week. 31 December 2024 is a
    // Tuesday whose week runs from 29 December to 4 January, so its WEEK_OF_YEAR is 1, not 53.
    if (weekStart + 6 >= nextYearStart) {
        x[WEEK_OF_YEAR] = 1;
    } else {
        int firstOfYearDow = cal::dayOfWeek(day - (x[DAY_OF_YEAR] - 1));
        x[WEEK_OF_YEAR] = (x[DAY_OF_YEAR] - 1 + firstOfYearDow - 1) / 7 + 1;
    }
    // All fields become equally old, so earlier explicit sets no longer take precedence. The next
    // setField then decides alone which group of fields computeTime follows.
    for (int32_t& s : st.stamp) s = kComputed;
    st.timeValid = true;
}

// Builds the instant from the fields, using the stamps to choose between fields that describe the
// same thing. Values may lie outside their usual range; they are simply added up, so minute 90
// carries into the next hour.
void computeTime(Impl& vm, CalendarState& st) {
    // Fields that were not set take the defaults of a cleared calendar, which together mean 1
    // January 1970, 00:00 local time, in the current era.
    auto value = [&](int f, int32_t fallback) { return st.stamp[f] ? st.fields[f] : fallback; };
    int64_t yearOfEra = value(YEAR, 1970);
    // Turns era and year back into the gapless count: 1 BC becomes 0 and 2 BC becomes -1.
    int64_t year = value(ERA, 1) == 0 ? 1 - yearOfEra : yearOfEra;
    int64_t local;
    int64_t hour;
    // The 24-hour field wins unless HOUR or AM_PM was set later. On a calendar computed as 9:00,
    // setting AM_PM to 1 gives 9 + 12 = 21 hours; without that rule the old HOUR_OF_DAY of 9 would
    // hide the change.
    if (st.stamp[HOUR_OF_DAY] >= std::max(st.stamp[HOUR], st.stamp[AM_PM])) {
        hour = value(HOUR_OF_DAY, 0);
    } else {
        hour = value(HOUR, 0) + 12 * static_cast<int64_t>(value(AM_PM, 0));
    }
    // The products are formed in 64 bits because a large minute or second value would overflow an
    // int.
    int64_t time = hour * 3600000 + static_cast<int64_t>(value(MINUTE, 0)) * 60000 +
                   static_cast<int64_t>(value(SECOND, 0)) * 1000 + value(MILLISECOND, 0);
    // DAY_OF_YEAR counts only when it is newer than both DATE and MONTH. On a tie, as after
    // computeFields, month and day decide.
    if (st.stamp[DAY_OF_YEAR] > std::max(st.stamp[DATE], st.stamp[MONTH])) {
        // Day 1 is 1 January itself, hence the - 1: a value of 32 lands on 1 February.
        local = (cal::dayFromFields(year, 0, 1) + value(DAY_OF_YEAR, 1) - 1) * cal::kMillisPerDay + time;
    } else {
        local = cal::dayFromFields(year, value(MONTH, 0), value(DATE, 1)) * cal::kMillisPerDay + time;
    }
    // The sum is local wall time, so it must be converted before it is stored as an instant.
    st.time = cal::localToUtc(vm.options.timeZone, local);
    // Replaces out-of-range input with what it came to: 30 February 2023 reads back as 2 March.
    computeFields(vm, st);
}

// Calendar data lives in a C++ struct attached to the object, not in Java fields. It is created on
// first use, so this also works before a constructor has run. The reference stays usable as long
// as the object keeps its state.
CalendarState& stateOf(Object* o) {
    if (!o->calendar) o->calendar = std::make_unique<CalendarState>();
    return *o->calendar;
}

// Runs computeTime only if a field was set since the last computation. Readers of time or fields
// call it first, otherwise they would see values that do not match each other.
void complete(Impl& vm, CalendarState& st) {
    if (!st.timeValid) computeTime(vm, st);
}

// Sets the instant and refreshes the fields at once. Field changes still waiting to be computed
// are discarded.
void setCalendarTime(Impl& vm, Object* o, int64_t t) {
    CalendarState& st = stateOf(o);
    st.time = t;
    computeFields(vm, st);
}

// Guards the fields and stamp arrays against an index from Java code. On false an exception has
// been raised and the caller must return. The length in the text is written out, so it has to
// follow FIELD_COUNT if that changes.
bool fieldOk(Impl& vm, ThreadState& ts, jint f) {
    if (f < 0 || f >= FIELD_COUNT) {
        vm.throwNew(ts, "java/lang/ArrayIndexOutOfBoundsException",
                    "Index " + std::to_string(f) + " out of bounds for length 17");
        return false;
    }
    return true;
}

// Only records the value and makes it the newest; the time is recomputed later by complete or by a
// direct computeTime. This lets several fields change together without being normalised one by
// one.
void setField(CalendarState& st, int f, int32_t v) {
    st.fields[f] = v;
    st.stamp[f] = ++st.nextStamp;
    st.timeValid = false;
}

// The distance between the first days of two neighbouring months, with January as 0. For December
// the second date is month 12, which dayFromFields must take as January of the next year.
int monthLength(int64_t year, int month0) {
    return static_cast<int>(cal::dayFromFields(year, month0 + 1, 1) - cal::dayFromFields(year, month0, 1));
}

// Calendar.add for the fields that matter: years and months keep the wall time
// and pin the day to the month's length; days keep the wall time; the time
// fields move the instant.
void addToField(Impl& vm, ThreadState& ts, Object* self, jint f, jint amount) {
    CalendarState& st = stateOf(self);
    // Pending sets have to be applied first, since the arithmetic below starts from the current
    // fields and time.
    complete(vm, st);
    switch (f) {
    case YEAR:
    case MONTH: {
        int64_t year = st.fields[ERA] == 0 ? 1 - st.fields[YEAR] : st.fields[YEAR];
        // A year is added as twelve months, so both cases share the carry below. The 64-bit
        // product keeps a large amount from overflowing.
        int64_t month = st.fields[MONTH] + static_cast<int64_t>(f == YEAR ? amount * 12LL : amount);
        // Floor division makes the carry work in both directions. November (10) plus 3 is 13,
        // giving February of the next year; January (0) minus 1 is -1, giving December (11) of the
        // year before.
        year += cal::floorDiv(month, 12);
        month = cal::floorMod(month, 12);
        // Pins the day so it cannot spill over: 31 January plus one month becomes 28 or 29
        // February, not a day in March.
        int day = std::min(st.fields[DATE], monthLength(year, static_cast<int>(month)));
        setField(st, ERA, year > 0 ? 1 : 0);
        setField(st, YEAR, static_cast<int32_t>(year > 0 ? year : 1 - year));
        setField(st, MONTH, static_cast<int32_t>(month));
        // Setting MONTH and DATE here makes them newer than DAY_OF_YEAR, so computeTime builds the
        // date from them. The time-of-day fields are left alone, which keeps the wall time.
        setField(st, DATE, day);
        computeTime(vm, st);
        return;
    }
    case DATE:
    case DAY_OF_YEAR:
    case DAY_OF_WEEK:
        // The three day fields all mean a move by whole days. The result may pass the end of the
        // month, as in 31 + 1 = 32 January, and computeTime turns that into 1 February.
        setField(st, DATE, st.fields[DATE] + amount);
        computeTime(vm, st);
        return;
    case HOUR:
    // Hours and smaller units are added to the instant itself, so adding 24 hours across a
    // daylight saving change shifts the wall clock, unlike adding one day.
    case HOUR_OF_DAY: st.time += amount * 3600000LL; break;
    case MINUTE: st.time += amount * 60000LL; break;
    case SECOND: st.time += amount * 1000LL; break;
    case MILLISECOND: st.time += amount; break;
    default:
        // Raised before anything is changed, and the early return leaves time and fields as they
        // were.
        vm.throwNew(ts, "java/lang/UnsupportedOperationException",
                    "Calendar.add of field " + std::to_string(f) + " is not modelled by this VM");
        return;
    }
    // The cases that moved the instant arrive here with fields that still describe the old time.
    computeFields(vm, st);
}

}  // namespace

// Creates a java.util.Vector from C++ without running its constructor. Capacity is raised to the
// number of elements if it is smaller, so the appends do not reallocate and the resulting capacity
// is predictable.
Object* makeVector(Impl& vm, const std::vector<Object*>& elements, std::size_t capacity) {
    Object* v = vm.allocate(vm.cVector);
    initVector(vm, v, std::max(capacity, elements.size()), 0);
    for (Object* e : elements) vectorAppend(vm, v, e);
    return v;
}

// Copies out the used slots only. The result is a snapshot, so later changes to the Vector do not
// affect a loop over it.
std::vector<Object*> vectorContents(Impl& vm, Object* v) {
    Object* data = vectorData(vm, v);
    std::size_t n = vectorCount(vm, v);
    return std::vector<Object*>(data->elements.begin(), data->elements.begin() + static_cast<std::ptrdiff_t>(n));
}

std::size_t vectorCapacityOf(Impl& vm, Object* v) { return vectorData(vm, v)->length; }

// Fills the field directly instead of calling a constructor; millis is a UTC instant and needs no
// zone conversion.
Object* newDateObject(Impl& vm, int64_t millis) {
    Object* d = vm.allocate(vm.cDate);
    vm.setFieldValue(d, vm.fDateTime, JJ(millis));
    return d;
}

int64_t dateMillisOf(Impl& vm, Object* d) { return vm.fieldValue(d, vm.fDateTime).j; }

// Makes a GregorianCalendar, since Calendar itself is abstract. Its fields are computed straight
// away, so it can be read without further setup.
Object* newCalendarObject(Impl& vm, int64_t millis) {
    Object* c = vm.allocate(vm.cGregorian);
    setCalendarTime(vm, c, millis);
    return c;
}

// May do work: if fields were set since the last computation, the time is derived from them first
// and the fields are normalised as a side effect.
int64_t calendarTime(Impl& vm, Object* c) {
    CalendarState& st = stateOf(c);
    complete(vm, st);
    return st.time;
}

// Registers the classes with their native bodies. It reads vm.cObject at once, so
// defineLangClasses must have run before it. Each class and field pointer is stored in vm before
// bodies can run, because the helpers above reach fields through those pointers.
void defineUtilClasses(Impl& vm) {
    Class* object = vm.cObject;

    // java.util.Vector
    Class& vector = vm.defineClass("java/util/Vector", object);
    vm.cVector = &vector;
    vm.fVectorData = &vm.addField(vector, "elementData", "[Ljava/lang/Object;", false);
    vm.fVectorCount = &vm.addField(vector, "elementCount", "I", false);
    vm.fVectorIncrement = &vm.addField(vector, "capacityIncrement", "I", false);
    method(vm, &vector, "<init>", "()V", [](Impl& vm, ThreadState&, Object* self, const jvalue*) {
        // Java's default: room for ten elements, then doubling.
        initVector(vm, self, 10, 0);
        return nothing();
    });
    auto sized = [](Impl& vm, ThreadState& ts, Object* self, jint capacity, jint increment) {
        // The check must come before the conversion to size_t, where a negative capacity would
        // turn into a huge one.
        if (capacity < 0) {
            vm.throwNew(ts, "java/lang/IllegalArgumentException", "Illegal Capacity: " + std::to_string(capacity));
            return;
        }
        initVector(vm, self, static_cast<std::size_t>(capacity), increment);
    };
    method(vm, &vector, "<init>", "(I)V", [sized](Impl& vm, ThreadState& ts, Object* self, const jvalue* a) {
        sized(vm, ts, self, a[0].i, 0);
        return nothing();
    });
    method(vm, &vector, "<init>", "(II)V", [sized](Impl& vm, ThreadState& ts, Object* self, const jvalue* a) {
        sized(vm, ts, self, a[0].i, a[1].i);
        return nothing();
    });
    method(vm, &vector, "size", "()I", [](Impl& vm, ThreadState&, Object* self, const jvalue*) {
        return JI(static_cast<jint>(vectorCount(vm, self)));
    });
    method(vm, &vector, "isEmpty", "()Z",
           [](Impl& vm, ThreadState&, Object* self, const jvalue*) { return JZ(vectorCount(vm, self) == 0); });
    method(vm, &vector, "capacity", "()I", [](Impl& vm, ThreadState&, Object* self, const jvalue*) {
        return JI(static_cast<jint>(vectorData(vm, self)->length));
    });
    // Builds the body for both elementAt and get, which differ in nothing but the text of the
    // range error.
    auto elementAt = [](bool getStyle) {
        return [getStyle](Impl& vm, ThreadState& ts, Object* self, const jvalue* a) {
            if (!vectorIndexOk(vm, ts, self, a[0].i, getStyle)) return J(nullptr);
            return J(vectorData(vm, self)->elements[static_cast<std::size_t>(a[0].i)]);
        };
    };
    method(vm, &vector, "elementAt", "(I)Ljava/lang/Object;", elementAt(false));
    method(vm, &vector, "get", "(I)Ljava/lang/Object;", elementAt(true));
    auto endElement = [](bool first) {
        return [first](Impl& vm, ThreadState& ts, Object* self, const jvalue*) {
            std::size_t n = vectorCount(vm, self);
            // Besides raising Java's exception, this protects n - 1, which would wrap around for
            // an unsigned zero.
            if (n == 0) {
                vm.throwNew(ts, "java/util/NoSuchElementException", std::string_view(""));
                return J(nullptr);
            }
            return J(vectorData(vm, self)->elements[first ? 0 : n - 1]);
        };
    };
    method(vm, &vector, "firstElement", "()Ljava/lang/Object;", endElement(true));
    method(vm, &vector, "lastElement", "()Ljava/lang/Object;", endElement(false));
    method(vm, &vector, "addElement", "(Ljava/lang/Object;)V", [](Impl& vm, ThreadState&, Object* self, const jvalue* a) {
        vectorAppend(vm, self, O(a[0]));
        return nothing();
    });
    // Does the same as addElement but reports true, since the List contract wants to know whether
    // the collection changed.
    method(vm, &vector, "add", "(Ljava/lang/Object;)Z", [](Impl& vm, ThreadState&, Object* self, const jvalue* a) {
        vectorAppend(vm, self, O(a[0]));
        return JZ(true);
    });
    // The element comes first and the index second, the reverse of set below, so the index is a[1]
    // here.
    method(vm, &vector, "setElementAt", "(Ljava/lang/Object;I)V",
           [](Impl& vm, ThreadState& ts, Object* self, const jvalue* a) {
               if (vectorIndexOk(vm, ts, self, a[1].i, false)) {
                   vectorData(vm, self)->elements[static_cast<std::size_t>(a[1].i)] = O(a[0]);
               }
               return nothing();
           });
    method(vm, &vector, "set", "(ILjava/lang/Object;)Ljava/lang/Object;",
           [](Impl& vm, ThreadState& ts, Object* self, const jvalue* a) {
               if (!vectorIndexOk(vm, ts, self, a[0].i, true)) return J(nullptr);
               // slot refers to the array entry itself, so the old element has to be read out
               // before the new one is written over it.
               Object*& slot = vectorData(vm, self)->elements[static_cast<std::size_t>(a[0].i)];
               Object* old = slot;
               slot = O(a[1]);
               return J(old);
           });
    method(vm, &vector, "removeElementAt", "(I)V", [](Impl& vm, ThreadState& ts, Object* self, const jvalue* a) {
        if (vectorIndexOk(vm, ts, self, a[0].i, false)) {
            auto& e = vectorData(vm, self)->elements;
            std::size_t n = vectorCount(vm, self);
            e.erase(e.begin() + a[0].i);
            // erase shortens the C++ vector by one, and this restores its length, so the capacity
            // stays the same and the last slot is empty. Removing index 0 from A, B, C with one
            // spare slot leaves B, C and two nulls.
            e.push_back(nullptr);
            vm.setFieldValue(self, vm.fVectorCount, JI(static_cast<jint>(n - 1)));
        }
        return nothing();
    });
    // Empties the Vector but keeps its array, so the capacity is unchanged. The slots are set to
    // null so that the array no longer refers to the removed elements.
    auto clear = [](Impl& vm, ThreadState&, Object* self, const jvalue*) {
        auto& e = vectorData(vm, self)->elements;
        std::fill(e.begin(), e.end(), nullptr);
        vm.setFieldValue(self, vm.fVectorCount, JI(0));
        return nothing();
    };
    method(vm, &vector, "removeAllElements", "()V", clear);
    method(vm, &vector, "clear", "()V", clear);
    method(vm, &vector, "toArray", "()[Ljava/lang/Object;", [](Impl& vm, ThreadState&, Object* self, const jvalue*) {
        auto elems = vectorContents(vm, self);
        // The array is as long as the number of elements, not the capacity, and is separate from
        // the Vector's own storage.
        Object* a = vm.newObjectArray(vm.cObject, elems.size());
        std::copy(elems.begin(), elems.end(), a->elements.begin());
        return J(a);
    });
    method(vm, &vector, "toString", "()Ljava/lang/String;", [](Impl& vm, ThreadState& ts, Object* self, const jvalue*) {
        std::u16string text = u"[";
        bool first = true;
        for (Object* e : vectorContents(vm, self)) {
            if (!first) text += u", ";
            first = false;
            // A Vector that contains itself would otherwise recurse without end. Other elements
            // are asked through vm.toString, which may run their own toString.
            text += e == self ? u"(this Collection)" : vm.toString(ts, e);
        }
        return J(vm.newString(text + u"]"));
    });

    // java.util.Date
    Class& date = vm.defineClass("java/util/Date", object);
    vm.cDate = &date;
    vm.fDateTime = &vm.addField(date, "fastTime", "J", false);
    method(vm, &date, "<init>", "()V", [](Impl& vm, ThreadState&, Object* self, const jvalue*) {
        vm.setFieldValue(self, vm.fDateTime, JJ(vm.now()));
        return nothing();
    });
    method(vm, &date, "<init>", "(J)V", [](Impl& vm, ThreadState&, Object* self, const jvalue* a) {
        vm.setFieldValue(self, vm.fDateTime, a[0]);
        return nothing();
    });
    // The deprecated local-time constructors: year counted from 1900, month from 0.
    method(vm, &date, "<init>", "(III)V", [](Impl& vm, ThreadState&, Object* self, const jvalue* a) {
        // 1900 is added as a 64-bit number to avoid overflow, so a year argument of 124 means
        // 2024. The result is local wall time, which the next line converts to an instant in the
        // VM's zone.
        int64_t local = cal::localMillis(a[0].i + 1900LL, a[1].i, a[2].i, 0, 0, 0, 0);
        vm.setFieldValue(self, vm.fDateTime, JJ(cal::localToUtc(vm.options.timeZone, local)));
        return nothing();
    });
    method(vm, &date, "<init>", "(IIIIII)V", [](Impl& vm, ThreadState&, Object* self, const jvalue* a) {
        int64_t local = cal::localMillis(a[0].i + 1900LL, a[1].i, a[2].i, a[3].i, a[4].i, a[5].i, 0);
        vm.setFieldValue(self, vm.fDateTime, JJ(cal::localToUtc(vm.options.timeZone, local)));
        return nothing();
    });
    method(vm, &date, "getTime", "()J",
           [](Impl& vm, ThreadState&, Object* self, const jvalue*) { return vm.fieldValue(self, vm.fDateTime); });
    method(vm, &date, "setTime", "(J)V", [](Impl& vm, ThreadState&, Object* self, const jvalue* a) {
        vm.setFieldValue(self, vm.fDateTime, a[0]);
        return nothing();
    });
    method(vm, &date, "equals", "(Ljava/lang/Object;)Z", [](Impl& vm, ThreadState&, Object* self, const jvalue* a) {
        Object* o = O(a[0]);
        // An instance of a subclass also counts as equal if its instant matches, as with
        // java.util.Date.
        return JZ(o && vm.isInstance(o, vm.cDate) && dateMillisOf(vm, o) == dateMillisOf(vm, self));
    });
    method(vm, &date, "hashCode", "()I", [](Impl& vm, ThreadState&, Object* self, const jvalue*) {
        int64_t t = dateMillisOf(vm, self);
        // The same folding of the two halves as Long.hashCode, so equal instants have equal
        // hashes.
        return JI(static_cast<jint>(t ^ static_cast<int64_t>(static_cast<uint64_t>(t) >> 32)));
    });
    // One body factory for before and after. Both comparisons are strict, so for equal instants
    // both answer false.
    auto compare = [](bool before) {
        return [before](Impl& vm, ThreadState& ts, Object* self, const jvalue* a) {
            if (!O(a[0])) {
                vm.throwNew(ts, "java/lang/NullPointerException", std::string_view(""));
                return JZ(false);
            }
            int64_t x = dateMillisOf(vm, self), y = dateMillisOf(vm, O(a[0]));
            return JZ(before ? x < y : x > y);
        };
    };
    method(vm, &date, "before", "(Ljava/util/Date;)Z", compare(true));
    method(vm, &date, "after", "(Ljava/util/Date;)Z", compare(false));
    method(vm, &date, "toString", "()Ljava/lang/String;", [](Impl& vm, ThreadState&, Object* self, const jvalue*) {
        return J(vm.newString(ascii16(dateText(vm.options.timeZone, dateMillisOf(vm, self)))));
    });

    // java.util.Calendar and java.util.GregorianCalendar
    Class& calendar = vm.defineClass("java/util/Calendar", object);
    // Calendar holds the shared methods, while instances are made as GregorianCalendar, by
    // getInstance as well.
    calendar.isAbstract = true;
    vm.cCalendar = &calendar;
    // The values Java programs read as static fields. DAY_OF_MONTH is a second name for DATE.
    // Months count from 0 but weekdays from 1, matching what computeFields stores.
    const std::pair<const char*, jint> constants[] = {
        {"ERA", ERA}, {"YEAR", YEAR}, {"MONTH", MONTH}, {"WEEK_OF_YEAR", WEEK_OF_YEAR},
        {"WEEK_OF_MONTH", WEEK_OF_MONTH}, {"DATE", DATE}, {"DAY_OF_MONTH", DATE}, {"DAY_OF_YEAR", DAY_OF_YEAR},
        {"DAY_OF_WEEK", DAY_OF_WEEK}, {"DAY_OF_WEEK_IN_MONTH", DAY_OF_WEEK_IN_MONTH}, {"AM_PM", AM_PM},
        {"HOUR", HOUR}, {"HOUR_OF_DAY", HOUR_OF_DAY}, {"MINUTE", MINUTE}, {"SECOND", SECOND},
        {"MILLISECOND", MILLISECOND}, {"ZONE_OFFSET", ZONE_OFFSET}, {"DST_OFFSET", DST_OFFSET},
        {"FIELD_COUNT", FIELD_COUNT}, {"JANUARY", 0}, {"FEBRUARY", 1}, {"MARCH", 2}, {"APRIL", 3}, {"MAY", 4},
        {"JUNE", 5}, {"JULY", 6}, {"AUGUST", 7}, {"SEPTEMBER", 8}, {"OCTOBER", 9}, {"NOVEMBER", 10},
        {"DECEMBER", 11}, {"SUNDAY", 1}, {"MONDAY", 2}, {"TUESDAY", 3}, {"WEDNESDAY", 4}, {"THURSDAY", 5},
        {"FRIDAY", 6}, {"SATURDAY", 7}, {"AM", 0}, {"PM", 1}};
    for (auto [name, value] : constants) vm.addField(calendar, name, "I", true, JI(value));
    method(vm, &calendar, "<init>", "()V", [](Impl& vm, ThreadState&, Object* self, const jvalue*) {
        setCalendarTime(vm, self, vm.now());
        return nothing();
    });
    method(vm, &calendar, "get", "(I)I", [](Impl& vm, ThreadState& ts, Object* self, const jvalue* a) {
        if (!fieldOk(vm, ts, a[0].i)) return JI(0);
        CalendarState& st = stateOf(self);
        // Applies pending sets before reading, so a value set out of range is seen in its
        // normalised form.
        complete(vm, st);
        return JI(st.fields[a[0].i]);
    });
    method(vm, &calendar, "set", "(II)V", [](Impl& vm, ThreadState& ts, Object* self, const jvalue* a) {
        if (fieldOk(vm, ts, a[0].i)) {
            CalendarState& st = stateOf(self);
            complete(vm, st);
            setField(st, a[0].i, a[1].i);
        }
        return nothing();
    });
    auto setFields = [](int count) {
        return [count](Impl& vm, ThreadState&, Object* self, const jvalue* a) {
            CalendarState& st = stateOf(self);
            complete(vm, st);
            // Matches the parameter order of the Java overloads, so argument i belongs to
            // order[i]. The three-argument form stops after DATE and leaves the time of day as it
            // was. The fields are set together with no computation in between, so a passing
            // combination such as 31 February is not normalised on the way.
            const int order[] = {YEAR, MONTH, DATE, HOUR_OF_DAY, MINUTE, SECOND};
            for (int i = 0; i < count; ++i) setField(st, order[i], a[i].i);
            return nothing();
        };
    };
    method(vm, &calendar, "set", "(III)V", setFields(3));
    method(vm, &calendar, "set", "(IIIII)V", setFields(5));
    method(vm, &calendar, "set", "(IIIIII)V", setFields(6));
    method(vm, &calendar, "add", "(II)V", [](Impl& vm, ThreadState& ts, Object* self, const jvalue* a) {
        if (fieldOk(vm, ts, a[0].i)) addToField(vm, ts, self, a[0].i, a[1].i);
        return nothing();
    });
    method(vm, &calendar, "clear", "()V", [](Impl&, ThreadState&, Object* self, const jvalue*) {
        CalendarState& st = stateOf(self);
        // A fresh state has no stamps set, so the next computation uses the defaults in
        // computeTime. Marking the time invalid is what makes that computation happen.
        st = CalendarState{};
        st.timeValid = false;
        return nothing();
    });
    method(vm, &calendar, "isSet", "(I)Z", [](Impl& vm, ThreadState& ts, Object* self, const jvalue* a) {
        if (!fieldOk(vm, ts, a[0].i)) return JZ(false);
        // Looks at the stamps without completing first. Any computation stamps all the fields, so
        // false is possible only between a clear and the next computation.
        return JZ(stateOf(self).stamp[a[0].i] != 0);
    });
    method(vm, &calendar, "getTime", "()Ljava/util/Date;", [](Impl& vm, ThreadState&, Object* self, const jvalue*) {
        // Each call returns a new Date, so changing it does not move the calendar.
        return J(newDateObject(vm, calendarTime(vm, self)));
    });
    method(vm, &calendar, "setTime", "(Ljava/util/Date;)V", [](Impl& vm, ThreadState& ts, Object* self, const jvalue* a) {
        if (!O(a[0])) {
            vm.throwNew(ts, "java/lang/NullPointerException", std::string_view(""));
            return nothing();
        }
        setCalendarTime(vm, self, dateMillisOf(vm, O(a[0])));
        return nothing();
    });
    method(vm, &calendar, "getTimeInMillis", "()J",
           [](Impl& vm, ThreadState&, Object* self, const jvalue*) { return JJ(calendarTime(vm, self)); });
    method(vm, &calendar, "setTimeInMillis", "(J)V", [](Impl& vm, ThreadState&, Object* self, const jvalue* a) {
        setCalendarTime(vm, self, a[0].j);
        return nothing();
    });
    // A short form with the instant and the zone id, not the long field dump that Java prints.
    // Pending sets are applied first through calendarTime.
    method(vm, &calendar, "toString", "()Ljava/lang/String;", [](Impl& vm, ThreadState&, Object* self, const jvalue*) {
        return J(vm.newString(ascii16(self->cls->javaName() + "[time=" + std::to_string(calendarTime(vm, self)) +
                                      ",zone=" + vm.options.timeZone.id + "]")));
    });

    Class& gregorian = vm.defineClass("java/util/GregorianCalendar", &calendar);
    vm.cGregorian = &gregorian;
    method(vm, &gregorian, "<init>", "()V", [](Impl& vm, ThreadState&, Object* self, const jvalue*) {
        setCalendarTime(vm, self, vm.now());
        return nothing();
    });
    auto fromFields = [](int count) {
        return [count](Impl& vm, ThreadState&, Object* self, const jvalue* a) {
            CalendarState& st = stateOf(self);
            // Starts from a blank state so that arguments not given fall back to defaults: the
            // three-argument form means midnight, whereas the three-argument set keeps the old
            // time. Computing at once normalises the fields during construction.
            st = CalendarState{};
            st.timeValid = false;
            const int order[] = {YEAR, MONTH, DATE, HOUR_OF_DAY, MINUTE, SECOND};
            for (int i = 0; i < count; ++i) setField(st, order[i], a[i].i);
            computeTime(vm, st);
            return nothing();
        };
    };
    method(vm, &gregorian, "<init>", "(III)V", fromFields(3));
    method(vm, &gregorian, "<init>", "(IIIII)V", fromFields(5));
    method(vm, &gregorian, "<init>", "(IIIIII)V", fromFields(6));
    method(vm, &gregorian, "isLeapYear", "(I)Z", [](Impl&, ThreadState&, Object*, const jvalue* a) {
        // Month 1 is February, since January is 0. Asking for its length leaves the leap year rule
        // to the shared calendar arithmetic.
        return JZ(monthLength(a[0].i, 1) == 29);
    });
    staticMethod(vm, &calendar, "getInstance", "()Ljava/util/Calendar;", [](Impl& vm, ThreadState&, Object*, const jvalue*) {
        return J(newCalendarObject(vm, vm.now()));
    });

    // java.awt.Rectangle
    Class& rect = vm.defineClass("java/awt/Rectangle", object);
    vm.cRectangle = &rect;
    // The order x, y, width, height is relied on below: by index in rectInit and toString, and in
    // step with the getter names.
    Field* rf[4] = {&vm.addField(rect, "x", "I", false), &vm.addField(rect, "y", "I", false),
                    &vm.addField(rect, "width", "I", false), &vm.addField(rect, "height", "I", false)};
    // Makes a constructor body that stores count arguments into consecutive fields starting at
    // first. For (II)V that is 2 and 2, so the arguments go to width and height; for ()V a count
    // of 0 writes nothing.
    auto rectInit = [rf](int first, int count) {
        return [rf, first, count](Impl& vm, ThreadState&, Object* self, const jvalue* a) {
            for (int i = 0; i < count; ++i) vm.setFieldValue(self, rf[first + i], a[i]);
            return nothing();
        };
    };
    method(vm, &rect, "<init>", "()V", rectInit(0, 0));
    method(vm, &rect, "<init>", "(IIII)V", rectInit(0, 4));
    method(vm, &rect, "<init>", "(II)V", rectInit(2, 2));
    method(vm, &rect, "<init>", "(Ljava/awt/Rectangle;)V", [rf](Impl& vm, ThreadState& ts, Object* self, const jvalue* a) {
        if (!O(a[0])) {
            vm.throwNew(ts, "java/lang/NullPointerException", std::string_view(""));
            return nothing();
        }
        // Copies the values one by one, so the new rectangle is independent of the one passed in.
        for (Field* f : rf) vm.setFieldValue(self, f, vm.fieldValue(O(a[0]), f));
        return nothing();
    });
    const char* getters[] = {"getX", "getY", "getWidth", "getHeight"};
    for (int i = 0; i < 4; ++i) {
        // A copy made per iteration, so each getter captures its own field. The getters return
        // double, as in AWT, although the fields are ints.
        Field* f = rf[i];
        method(vm, &rect, getters[i], "()D",
               [f](Impl& vm, ThreadState&, Object* self, const jvalue*) { return JD(vm.fieldValue(self, f).i); });
    }
    method(vm, &rect, "equals", "(Ljava/lang/Object;)Z", [rf](Impl& vm, ThreadState&, Object* self, const jvalue* a) {
        Object* o = O(a[0]);
        // Rectangles of a subclass are accepted too; after this test all four fields must match.
        if (!o || !vm.isInstance(o, vm.cRectangle)) return JZ(false);
        for (Field* f : rf) {
            if (vm.fieldValue(o, f).i != vm.fieldValue(self, f).i) return JZ(false);
        }
        return JZ(true);
    });
    method(vm, &rect, "toString", "()Ljava/lang/String;", [rf](Impl& vm, ThreadState&, Object* self, const jvalue*) {
        // Uses the receiver's own class name, so a subclass prints under its name with the same
        // layout.
        std::string s = self->cls->javaName() + "[x=" + std::to_string(vm.fieldValue(self, rf[0]).i) +
                        ",y=" + std::to_string(vm.fieldValue(self, rf[1]).i) +
                        ",width=" + std::to_string(vm.fieldValue(self, rf[2]).i) +
                        ",height=" + std::to_string(vm.fieldValue(self, rf[3]).i) + "]";
        return J(vm.newString(ascii16(s)));
    });
}

}  // namespace testjvm
