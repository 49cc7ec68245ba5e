-- The shared quote book's database and accounts, as a shop's administrator creates them (docs/deployment.md),
-- on a test server: a fresh, empty database each time.
SET NAMES utf8mb4;
DROP DATABASE IF EXISTS velnor_quotes;
CREATE DATABASE velnor_quotes CHARACTER SET gbk COLLATE gbk_chinese_ci;

-- The counters' account: its own database only, and the rights to create and upgrade the book's tables.
CREATE USER IF NOT EXISTS 'velnor_book'@'127.0.0.1' IDENTIFIED BY 'counters_share_one_book';
GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, INDEX ON velnor_quotes.* TO 'velnor_book'@'127.0.0.1';

-- An account that may use the book's tables but not create them: the administrator runs the statements that
-- `velnor --check` names.
CREATE USER IF NOT EXISTS 'book_clerk'@'127.0.0.1' IDENTIFIED BY 'may_not_create_tables';
GRANT SELECT, INSERT, UPDATE, DELETE ON velnor_quotes.* TO 'book_clerk'@'127.0.0.1';
