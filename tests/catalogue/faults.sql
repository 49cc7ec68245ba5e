-- A catalogue with awkward contents, for the fault tests. UTF-8 source; GBK in the tables.
-- Brand and model columns are bytes, as a legacy catalogue may keep them: they hold whatever was stored,
-- GBK or not, and any length. Every column may be NULL.
SET NAMES utf8mb4;
DROP DATABASE IF EXISTS zel_k;
CREATE DATABASE zel_k DEFAULT CHARACTER SET gbk;
USE zel_k;

CREATE TABLE zel_brand_b (
    sort varchar(10),
    brand varbinary(255),
    paixu int
) DEFAULT CHARSET=gbk;

CREATE TABLE zel_access_b (
    id int AUTO_INCREMENT PRIMARY KEY,
    sort varchar(10),
    brand varbinary(255),
    jg varchar(20),
    model mediumblob,
    repair varchar(60),
    tp varchar(255),
    Platform_ID int,
    cpujx varchar(4),
    zbjx varchar(4),
    xkjk varchar(4),
    KEY (sort, brand)
) DEFAULT CHARSET=gbk;

CREATE TABLE zel_Platform_b (
    Platform varchar(1000),
    Brief text,
    sort int,
    Platform_ID int
) DEFAULT CHARSET=gbk;

-- A platform named by 1,000 characters, one with nothing but NULL, and an ordinary one.
INSERT INTO zel_Platform_b VALUES
    ('AM5', 'AMD 锐龙 7000/9000 系列', 1, 2),
    (CONCAT('超长平台', REPEAT('名', 992), '结尾四字'), '名字有一千个字的平台', 2, 7),
    (NULL, NULL, 3, NULL);

INSERT INTO zel_brand_b VALUES
    ('zb', CONVERT('华硕' USING gbk), 1),
    ('zb', CONVERT('微星' USING gbk), 2),
    ('yp', CONVERT('希捷' USING gbk), 1),
    ('yp', 'Big10k', 2),
    ('yp', 'Big100k', 3),
    ('yp', 0x81204142FF, 4),          -- not GBK: a lone lead byte, then a byte GBK never uses
    ('yp', NULL, 5),
    ('xk', CONVERT('影驰' USING gbk), 1),
    ('xk', 'Nulls', 2),
    ('xk', 'Huge', 3),
    ('nc', CONVERT('金士顿' USING gbk), 1),
    ('gq', CONVERT('先锋' USING gbk), 1),
    ('jx', CONVERT('航嘉' USING gbk), 1),
    ('dy', CONVERT('长城' USING gbk), 1),
    ('xsq', CONVERT('三星' USING gbk), 1),
    ('js', CONVERT('罗技' USING gbk), 1),
    ('yx', CONVERT('漫步者' USING gbk), 1),
    ('srq', CONVERT('九州风神' USING gbk), 1);

INSERT INTO zel_access_b (sort, brand, jg, model, repair, tp, Platform_ID, cpujx, zbjx, xkjk) VALUES
    ('yp', CONVERT('希捷' USING gbk), '459', CONVERT('酷鱼 2TB' USING gbk), '三年', 'st2t.jpg', NULL, NULL, NULL, NULL),
    ('yp', CONVERT('希捷' USING gbk), '599', CONVERT('酷鱼 4TB' USING gbk), '三年', 'st4t.jpg', NULL, NULL, NULL, NULL),
    ('yp', 0x81204142FF, '10', 0x4D81FF20C441, NULL, NULL, NULL, NULL, NULL, NULL),
    ('xk', CONVERT('影驰' USING gbk), '1999', 'RTX 4060', '三年', '4060.jpg', NULL, NULL, NULL, NULL),
    ('xk', 'Nulls', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
    ('xk', 'Huge', '1', CONCAT(REPEAT(CONVERT('很长的型号' USING gbk), 104857), 'end'), '一年', 'huge.jpg',
        NULL, NULL, NULL, NULL),
    ('xk', 'Huge', '2', CONCAT(CAST(CONVERT('半个字' USING gbk) AS BINARY), 0xB0), '一年', NULL, NULL, NULL, NULL, NULL),
    ('zb', CONVERT('华硕' USING gbk), '1099', 'TUF B650', '三年', 'b650.jpg', 2, NULL, 'a', 'a'),
    ('zb', CONVERT('华硕' USING gbk), '799', 'PRIME A620', '三年', 'a620.jpg', 2, NULL, '', 'a'),
    ('zb', CONVERT('华硕' USING gbk), '1299', 'LONG X1', '三年', 'x1.jpg', 7, NULL, 'a', 'a'),
    ('cpu', 'AMD', '1499', CONVERT('锐龙 5 7600' USING gbk), '三年', 'r5.jpg', 2, 'a', NULL, NULL),
    ('cpu', 'AMD', '2999', 'LONG CPU 1', '三年', 'l1.jpg', 7, 'a', NULL, NULL),
    ('cpu', 'AMD', '3999', 'LONG CPU 2', '三年', 'l2.jpg', 7, '', NULL, NULL);

-- Big10k: 10,000 parts of about 1 kB each (some 10 MB in one result). Big100k: 100,000 parts.
-- Prices are zero-padded, so their text order is their number order: row n (from 1) has price n.
INSERT INTO zel_access_b (sort, brand, jg, model, repair, tp)
    SELECT 'yp', 'Big10k', LPAD(seq, 5, '0'), CONCAT('M', seq, ' ', REPEAT('x', 1000)), '1y', CONCAT(seq, '.jpg')
    FROM seq_1_to_10000;
INSERT INTO zel_access_b (sort, brand, jg, model, repair, tp)
    SELECT 'yp', 'Big100k', LPAD(seq, 6, '0'), CONCAT('M', seq), '1y', CONCAT(seq, '.jpg')
    FROM seq_1_to_100000;

CREATE USER IF NOT EXISTS 'cat_reader'@'127.0.0.1' IDENTIFIED BY 'counter_reads_only';
GRANT SELECT ON zel_k.* TO 'cat_reader'@'127.0.0.1';
FLUSH PRIVILEGES;
