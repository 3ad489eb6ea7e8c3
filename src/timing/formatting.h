#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstdint>

// Texts of times, distances and speeds as they go into the protocol.

// Elapsed time: whole seconds padded to three places, then "," and acc
// decimals (0, 1 or 2; above 2 acts as 2), cut off, never rounded.
QString ElapsedText(std::int32_t ms, std::int32_t acc);

// Time of day as "H:MM.SS" (hour unpadded): 09:05:07 gives "9:05.07".
QString TimeOfDayText(const QTime& time);

// Fewest kilometre decimals (0..3) on which every section boundary falls.
int ChooseKmFormat(std::int32_t length, std::int32_t laps);

// Distance of a LAP, d in tenths of a metre: metres, or km with kmDecimals.
QString LapDistanceText(std::int64_t d, std::int32_t length, std::int32_t laps, int kmDecimals,
                        QChar sep);

// Speed of a LAP from s in thousandths of a km/h: one decimal, half up.
QString LapSpeedText(std::int32_t s, QChar sep);

// Speed of a STOP: shortest form of the hundredths, padded to 6 places.
QString StopSpeedText(std::int32_t s, QChar sep);

// "yyyy-mm-dd-hh-mm" (the second mm is the minute), for default file names.
QString FileStamp(const QDateTime& now);
