// Calendar, GregorianCalendar and Date in a settable time zone, as the value
// conversions of a JNI library use them (fields to instant and back).
#include <gtest/gtest.h>

#include <testjvm/vm.h>

using namespace testjvm;

namespace {

// Printing of violations is off because the tests read the recorded list themselves and attach its
// report to a failure.
VmOptions inZone(TimeZone zone) {
    VmOptions o;
    o.printViolations = false;
    o.timeZone = std::move(zone);
    return o;
}

// new GregorianCalendar(y, m0, d, h, mi, s).getTime().getTime() through JNI.
int64_t instantOfFields(Vm& vm, int y, int m0, int d, int h, int mi, int s) {
    // References made below belong to this call's frame, so only the plain number leaves the
    // function.
    NativeCall call(vm);
    JNIEnv* env = call.env();
    jclass greg = env->FindClass("java/util/GregorianCalendar");
    // The month is passed on counting from 0, as the constructor expects: 0 is January.
    jobject cal = env->NewObject(greg, env->GetMethodID(greg, "<init>", "(IIIIII)V"), y, m0, d, h, mi, s);
    jobject date = env->CallObjectMethod(cal, env->GetMethodID(greg, "getTime", "()Ljava/util/Date;"));
    return env->CallLongMethod(date, env->GetMethodID(env->FindClass("java/util/Date"), "getTime", "()J"));
}

// setTime(date) on a new GregorianCalendar, then get() of the six fields.
CalendarFields fieldsOfInstant(Vm& vm, int64_t millis) {
    NativeCall call(vm);
    JNIEnv* env = call.env();
    jclass dateClass = env->FindClass("java/util/Date");
    // The "(J)V" constructor reads a 64-bit argument from the varargs, so millis must stay an
    // int64_t; a plain int would be read wrongly.
    jobject date = env->NewObject(dateClass, env->GetMethodID(dateClass, "<init>", "(J)V"), millis);
    jclass greg = env->FindClass("java/util/GregorianCalendar");
    jclass calClass = env->FindClass("java/util/Calendar");
    // The calendar starts at the current time; setTime below replaces that with the instant under
    // test.
    jobject cal = env->NewObject(greg, env->GetMethodID(greg, "<init>", "()V"));
    env->CallVoidMethod(cal, env->GetMethodID(calClass, "setTime", "(Ljava/util/Date;)V"), date);
    jmethodID get = env->GetMethodID(calClass, "get", "(I)I");
    // Field numbers come from Calendar's static constants, so these lookups are exercised too.
    auto field = [&](const char* name) {
        return env->CallIntMethod(cal, get, env->GetStaticIntField(calClass, env->GetStaticFieldID(calClass, name, "I")));
    };
    CalendarFields f;
    f.year = field("YEAR");
    // Calendar counts months from 0 and CalendarFields from 1, so January comes back as 0 and is
    // stored as 1.
    f.month = field("MONTH") + 1;
    f.day = field("DATE");
    f.hour = field("HOUR_OF_DAY");
    f.minute = field("MINUTE");
    f.second = field("SECOND");
    f.millisecond = field("MILLISECOND");
    return f;
}

TEST(Calendar, FieldsToInstantInTheDefaultZone) {
    struct Case {
        const char* what;
        TimeZone zone;
        int y, m0, d, h, mi, s;
        int64_t millis;
    };
    // The expected values differ from the UTC row by the zone offset: Athens in winter is 7200000
    // ms less, -05:00 is 18000000 ms more. The skipped 03:30 is read at +2, giving 01:30 UTC,
    // which the clock then shows as 04:30. Month 12 of 1999 equals January 2000, and day 0 of
    // February is 31 January. 4 and 15 October 1582 are adjacent days.
    const Case cases[] = {
        {"UTC", TimeZone::utc(), 2000, 0, 1, 12, 30, 15, 946729815000},
        {"Athens in winter (+2)", TimeZone::athens(), 2000, 0, 1, 12, 30, 15, 946722615000},
        {"Athens in summer (+3)", TimeZone::athens(), 2000, 6, 1, 12, 30, 15, 962443815000},
        {"fixed -05:00", TimeZone::fixed("GMT-05:00", -5 * 3600000), 2000, 0, 1, 12, 30, 15, 946747815000},
        // A wall time the switch to summer time skips moves forward by the gap.
        {"Athens, skipped hour", TimeZone::athens(), 2020, 2, 29, 3, 30, 0, 1585445400000},
        // A wall time that occurs twice is taken in standard time.
        {"Athens, repeated hour", TimeZone::athens(), 2020, 9, 25, 3, 30, 0, 1603589400000},
        // Lenient fields roll over.
        {"month 12", TimeZone::utc(), 1999, 12, 1, 12, 30, 15, 946729815000},
        {"day 0", TimeZone::utc(), 2000, 1, 0, 12, 30, 15, 949321815000},
        // Julian calendar before 15 October 1582; 1 January of year 1 and of
        // year 100 are two days before the proleptic Gregorian ones.
        {"year 1", TimeZone::utc(), 1, 0, 1, 0, 0, 0, -62135769600000},
        {"year 100", TimeZone::utc(), 100, 0, 1, 0, 0, 0, -59011632000000},
        {"first Gregorian day", TimeZone::utc(), 1582, 9, 15, 0, 0, 0, -12219292800000},
        {"last Julian day", TimeZone::utc(), 1582, 9, 4, 0, 0, 0, -12219292800000 - 86400000},
        {"31 December 9999", TimeZone::utc(), 9999, 11, 31, 23, 59, 59, 253402300799000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The zone is set through the options, so each row gets a VM of its own.
        Vm vm(inZone(c.zone));
        EXPECT_EQ(instantOfFields(vm, c.y, c.m0, c.d, c.h, c.mi, c.s), c.millis);
        EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
    }
}

TEST(Calendar, InstantToFieldsAndBackOverTheWholeRange) {
    for (const TimeZone& zone : {TimeZone::utc(), TimeZone::athens()}) {
        SCOPED_TRACE(zone.id);
        Vm vm(inZone(zone));
        // The samples avoid skipped and repeated wall times, which could not round-trip
        // unambiguously: 04:30 lies after the spring gap and 02:59:59 one second before the
        // repeated hour. 29 February 100 exists only in the Julian calendar. Milliseconds stay 0
        // because instantOfFields takes none.
        const CalendarFields samples[] = {
            {100, 1, 1, 0, 0, 0, 0},      {100, 2, 29, 13, 1, 2, 0},  {1000, 12, 31, 23, 59, 59, 0},
            {1582, 10, 4, 12, 0, 0, 0},   {1582, 10, 15, 0, 0, 0, 0}, {1900, 2, 28, 6, 7, 8, 0},
            {2000, 1, 1, 12, 30, 15, 0},  {2000, 2, 29, 0, 0, 1, 0},  {2020, 3, 29, 4, 30, 0, 0},
            {2020, 10, 25, 2, 59, 59, 0}, {9999, 12, 31, 23, 59, 59, 0},
        };
        for (const auto& f : samples) {
            int64_t millis = instantOfFields(vm, f.year, f.month - 1, f.day, f.hour, f.minute, f.second);
            EXPECT_EQ(fieldsOfInstant(vm, millis), f) << f.year << "-" << f.month << "-" << f.day;
            // The VM's direct conversions must agree with the Java classes in both directions.
            EXPECT_EQ(vm.millisToLocal(millis), f);
            EXPECT_EQ(vm.localToMillis(f), millis);
        }
        EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
    }
}

TEST(Calendar, SetFieldsThenGetRecomputesAndDatesCarryMilliseconds) {
    Vm vm(inZone(TimeZone::athens()));
    // The 250 ms must survive the later field changes.
    jobject cal = vm.newCalendar(vm.localToMillis({2000, 1, 31, 10, 0, 0, 250}));
    // February 2000 has 29 days, so day 31 overflows by two.
    vm.callMethod(cal, "set", "(II)V", {jvalue{.i = 2}, jvalue{.i = 1}});  // MONTH := February
    // 31 February is 2 March (leniently), still at 10:00:00.250 local time.
    EXPECT_EQ(vm.millisToLocal(vm.calendarMillis(cal)), (CalendarFields{2000, 3, 2, 10, 0, 0, 250}));
    // Days of the week count from Sunday as 1, which makes Thursday 5.
    EXPECT_EQ(vm.callMethod(cal, "get", "(I)I", {jvalue{.i = 7}}).i, 5);  // DAY_OF_WEEK: Thursday
    EXPECT_EQ(vm.callMethod(cal, "get", "(I)I", {jvalue{.i = 14}}).i, 250);
    vm.callMethod(cal, "add", "(II)V", {jvalue{.i = 2}, jvalue{.i = 5}});  // five months on
    // The wall time stays 10:00 although the offset goes from +2 to +3, so the instant moves from
    // 08:00 to 07:00 UTC.
    EXPECT_EQ(vm.millisToLocal(vm.calendarMillis(cal)), (CalendarFields{2000, 8, 2, 10, 0, 0, 250}));
    EXPECT_EQ(vm.callMethod(cal, "get", "(I)I", {jvalue{.i = 16}}).i, 3600000);  // DST_OFFSET in summer

    jobject date = vm.newDate(CalendarFields{2000, 1, 1, 12, 30, 15, 0});
    // Same instant as the Athens winter row of the first test; here the month counts from 1.
    EXPECT_EQ(vm.dateMillis(date), 946722615000);
    EXPECT_EQ(vm.toUtf8String(date), "Sat Jan 01 12:30:15 EET 2000");
    // A fixed clock lets the no-argument constructors be compared exactly.
    vm.setNow(1234567890123);
    EXPECT_EQ(vm.dateMillis(vm.newObject("java/util/Date")), 1234567890123);
    EXPECT_EQ(vm.calendarMillis(vm.newObject("java/util/GregorianCalendar")), 1234567890123);
}

}  // namespace
